// cdaconv.exe's messages under wine with the emulated drive, one row a
// case: usage errors, a track name without a number, -ss past the end, the
// missing files of -d, --all and --accuraterip, and the stale temporary
// files of a killed run (the process check of Windows).
#include "tests/win32/emulated_cd_drive.h"

#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Track 1 is 1,200 sectors: 16 seconds exactly.
const emulated_disc disc{"messages", {1200, 3000}};

class messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(emulated_drive_insert(disc), "");
        folder = emulated_drive_folder() + "\\messages-out";
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const std::string& name : files_in(folder + "\\"))
            DeleteFileW(utf16(folder + "\\" + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }

    std::string folder;
};

struct message_row {
    const char* name;
    std::vector<std::string> arguments;  // OUT stands for the output folder
    int exit_code;
    std::string said;  // in the output (OUT the output folder too)
};

const message_row rows[] = {
    {"-ss in exponent form", {"-ss", "1e3", "D:\\Track01.cda", "OUT\\x.wav"}, 2, "cdaconv: -ss needs a time"},
    {"-ss in hexadecimal", {"-ss", "0x10", "D:\\Track01.cda", "OUT\\x.wav"}, 2, "cdaconv: -ss needs a time"},
    {"--info takes no -ss", {"--info", "-ss", "1", "D:"}, 2, "cdaconv: -ss, -t and --copy go with a conversion"},
    {"--info takes no --copy", {"--info", "--copy", "D:\\Track01.cda"}, 2,
     "cdaconv: -ss, -t and --copy go with a conversion"},
    {"a track name without a number", {"D:\\Track1.cda", "OUT\\x.wav"}, 1,
     "D:\\Track1.cda: the file name has no two-digit track number before \".cda\", as in Track01.cda"},
    {"-ss past the end", {"-ss", "16.5", "D:\\Track01.cda", "OUT\\x.wav"}, 1,
     "cdaconv: D:\\Track01.cda: -ss 0:00:16.50 is past the end of the track (0:00:16.00 long)"},
    // A drive letter reads the image named for it, not the letter's own drive.
    {"a missing disc image for a drive letter",
     {"--drive", "D:=C:\\discs\\disc.cue", "D:\\Track01.cda", "OUT\\x.wav"}, 1,
     "no such file: C:\\discs\\disc.cue (CDA_DRIVE_D)"},
    // -d maps the image to D: through CDA_DRIVE_D: the user set no variable.
    {"a missing disc image with -d", {"-d", "OUT\\disc.cue", "1", "OUT\\x.wav"}, 1,
     "no such file: OUT\\disc.cue\r\n"},
    {"--all into a folder whose parent is missing", {"--all", "D:", "OUT\\typo\\rip"}, 1,
     "OUT\\typo\\rip: output not writable: no folder "},
    {"a missing AccurateRip file", {"--accuraterip", "OUT\\none.bin", "D:\\Track01.cda", "OUT\\x.wav"}, 1,
     "OUT\\none.bin: cannot read the AccurateRip file: No such file or directory"},
    // A folder read as a file: refused at the open, in one line.
    {"a folder as the AccurateRip file", {"--accuraterip", "OUT", "D:\\Track01.cda", "OUT\\x.wav"}, 1,
     "cdaconv: OUT: not an AccurateRip file: it is a folder, not a file\r\n"},
    {"a folder as the log", {"--verify-log", "OUT"}, 1, "cdaconv: OUT: not a cdaconv log: it is a folder, not a file\r\n"},
    {"a missing log", {"--verify-log", "OUT\\none.log"}, 1,
     "cdaconv: OUT\\none.log: cannot read the log: No such file or directory\r\n"},
};

}  // namespace

TEST_F(messages, rows)
{
    for (const message_row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = row.arguments;
        for (std::string& argument : arguments)
            if (argument.starts_with("OUT"))
                argument.replace(0, 3, folder);
        std::string said = row.said;
        if (const size_t at = said.find("OUT"); at != std::string::npos)
            said.replace(at, 3, folder);
        const cdaconv_result run = run_cdaconv(arguments);
        EXPECT_EQ(run.exit_code, row.exit_code) << run.output;
        EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
        EXPECT_EQ(files_in(folder + "\\"), std::vector<std::string>{});
    }
}

// A hidden temporary file whose process is gone goes at the next run into
// its folder; one whose process runs (this test's own) stays.
TEST_F(messages, stale_temporary_files_go_and_live_ones_stay)
{
    const std::string live = ".x.wav." + std::to_string(GetCurrentProcessId()) + ".1234abcd.part";
    std::ofstream(folder + "\\.x.wav.4194304.0badf00d.part") << "left by a killed run";
    std::ofstream(folder + "\\" + live) << "being written";
    const cdaconv_result run = run_cdaconv({"-q", "-t", "1", "D:\\Track01.cda", folder + "\\x.wav"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    std::vector<std::string> left = files_in(folder + "\\");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{live, "x.wav"}));
}
