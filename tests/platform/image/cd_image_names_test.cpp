// The names an image gives its data files, as burners and rippers write
// them: a relative name from the image's folder, never from the current
// folder; an absolute name that exists, as it is; another machine's absolute
// name by its base name beside the image, with one note.
#include "platform/cd_drive.h"
#include "tests/support/param_name.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct name_case {
    const char* label;
    std::string name;      // as the sheet writes it; "@" stands for the scratch folder
    std::string file;      // where the data file is written, from the scratch folder
    std::string note;      // the note expected, or empty
};

// The sheet lies in <scratch>/sheet/; a decoy disc.bin with other marks lies
// in the current folder and, for the absolute names, beside the sheet.
std::vector<name_case> name_cases()
{
    return {
        {"relative", "disc.bin", "sheet/disc.bin", ""},
        {"relative with backslashes", "bins\\disc.bin", "sheet/bins/disc.bin", ""},
        {"relative in another case", "DISC.BIN", "sheet/disc.bin", ""},
        {"absolute that exists", "@/elsewhere/disc.bin", "elsewhere/disc.bin", ""},
        {"absolute Windows name", "C:\\Rips\\Album\\disc.bin", "sheet/disc.bin",
         "note: FILE \"C:\\Rips\\Album\\disc.bin\" read as disc.bin beside the sheet"},
        {"absolute name of another machine", "/home/someone/rips/Disc.Bin", "sheet/disc.bin",
         "note: FILE \"/home/someone/rips/Disc.Bin\" read as disc.bin beside the sheet"},
        {"Windows network name", "\\\\server\\rips\\disc.bin", "sheet/disc.bin",
         "note: FILE \"\\\\server\\rips\\disc.bin\" read as disc.bin beside the sheet"},
    };
}

void PrintTo(const name_case& c, std::ostream* os)
{
    *os << c.label;
}

class image_names : public ::testing::TestWithParam<name_case> {};

TEST_P(image_names, the_named_file_is_read)
{
    const name_case& c = GetParam();
    const fs::path dir = test_scratch_dir() / param_name(c.label);
    std::string name = c.name;
    if (name[0] == '@')
        name = dir.string() + name.substr(1);
    const bool absolute_elsewhere = c.file.rfind("elsewhere/", 0) == 0;
    write_bytes(dir / c.file, marked_sectors(0, 8));
    if (absolute_elsewhere)
        write_bytes(dir / "sheet/disc.bin", marked_sectors(1000, 8));
    write_bytes(dir / "cwd/disc.bin", marked_sectors(2000, 8));
    std::ofstream(dir / "sheet/disc.cue") << "FILE \"" << name << "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const fs::path was = fs::current_path();
    fs::current_path(dir / "cwd");
    const drive_mapping d('N', (dir / "sheet/disc.cue").string());

    const cd_drive drive = cd_platform_drive();
    std::string why;
    cd_drive_handle h = drive.ops->open(drive.env, "\\\\.\\N:", &why);
    ASSERT_NE(h, nullptr) << why;
    std::vector<uint8_t> got(8 * cd_sector_bytes);
    uint32_t delivered = 0;
    EXPECT_TRUE(drive.ops->read_raw(drive.env, h, 0, 8, got.data(), &delivered));
    EXPECT_EQ(got, marked_sectors(0, 8));
    const std::vector<std::string> notes = drive.ops->notes(drive.env, h);
    drive.ops->release(drive.env, h);
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    fs::current_path(was);
}

INSTANTIATE_TEST_SUITE_P(names, image_names, ::testing::ValuesIn(name_cases()),
                         [](const auto& param_info) { return param_name(param_info.param.label); });

// A relative name that is not in the image's folder is refused, though the
// current folder holds a file of that name.
TEST(image_names_refused, relative_name_missing_beside_the_image)
{
    const fs::path dir = test_scratch_dir() / "missing";
    write_bytes(dir / "cwd/disc.bin", marked_sectors(0, 8));
    write_bytes(dir / "cwd/bins/disc.bin", marked_sectors(0, 8));
    fs::create_directories(dir / "sheet");
    for (const char* name : {"disc.bin", "bins/disc.bin"}) {
        SCOPED_TRACE(name);
        std::ofstream(dir / "sheet/disc.cue") << "FILE \"" << name << "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        const fs::path was = fs::current_path();
        fs::current_path(dir / "cwd");
        const drive_mapping d('N', (dir / "sheet/disc.cue").string());
        const cd_drive drive = cd_platform_drive();
        std::string why;
        EXPECT_EQ(drive.ops->open(drive.env, "\\\\.\\N:", &why), nullptr);
        EXPECT_NE(why.find(std::string("no file ") + name), std::string::npos) << why;
        fs::current_path(was);
    }
}

}  // namespace
