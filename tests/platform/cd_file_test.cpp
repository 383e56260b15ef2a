// The platform's file layer, on both systems (under wine on Windows): a file
// whose UTF-8 name lies outside any ANSI code page opens, reads at any
// offset and is found in its folder listing; what is missing or a folder is
// refused.
#include "platform/cd_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_disc.h"

namespace {

namespace fs = std::filesystem;

// "Disc ✓ 光.bin": a check mark and a CJK character.
const std::string wide_name = "Disc \xE2\x9C\x93 \xE5\x85\x89.bin";

std::string utf8_of(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path path_of(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(cd_file, a_name_outside_the_code_page_opens_and_reads_at_offsets)
{
    const fs::path folder = test_scratch_dir() / "cd_file";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<uint8_t> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    const std::string name = utf8_of(folder) + "/" + wide_name;
    std::ofstream(path_of(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    std::string why;
    const cd_file_handle file = cd_file_open(name, &why);
    ASSERT_NE(file, cd_file_closed) << why;
    uint64_t size = 0;
    EXPECT_TRUE(cd_file_regular_size(file, &size));
    EXPECT_EQ(size, bytes.size());
    // The first bytes, bytes far in, the last ones: the file's own.
    for (const auto& [offset, count] : {std::pair<size_t, size_t>{0, 16}, {262143, 2352}, {bytes.size() - 5, 5}}) {
        std::vector<uint8_t> got(count, 0xAA);
        ASSERT_TRUE(cd_file_read_at(file, offset, count, got.data())) << offset;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + std::ptrdiff_t(offset))) << offset;
    }
    // Past the end: fewer bytes than asked for are no read.
    uint8_t past[8];
    EXPECT_FALSE(cd_file_read_at(file, bytes.size() - 4, sizeof past, past));
    cd_file_close(file);

    EXPECT_TRUE(cd_file_exists(name));
    const std::vector<std::string> names = cd_folder_names(utf8_of(folder));
    EXPECT_NE(std::find(names.begin(), names.end(), wide_name), names.end());
    fs::remove_all(folder);
}

TEST(cd_file, a_missing_file_and_a_folder_are_refused)
{
    const fs::path folder = test_scratch_dir() / "cd_file_refused";
    fs::create_directories(folder);
    std::string why;
    EXPECT_EQ(cd_file_open(utf8_of(folder / "none.bin"), &why), cd_file_closed);
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(cd_file_exists(utf8_of(folder / "none.bin")));
    EXPECT_TRUE(cd_folder_names(utf8_of(folder / "none")).empty());
    // A folder opens as a handle on both systems, but is no regular file.
    const cd_file_handle opened = cd_file_open(utf8_of(folder), &why);
    uint64_t size = 0;
    if (opened != cd_file_closed) {
        EXPECT_FALSE(cd_file_regular_size(opened, &size));
    }
    cd_file_close(opened);
    fs::remove_all(folder);
}

}  // namespace
