// Secure reading of cdaconv.exe on the emulated drive under wine, its faults
// in the drive model's syntax: a sector refused three times is read again
// and listed, one refused every time fails its track naming the position,
// test & copy catches a sector that changes under a cache holding the whole
// track, and a read offset takes the frames after the track from the drive.
#include "tests/win32/emulated_cd_drive.h"

#include "platform/cd_geometry.h"
#include "platform/win32/windows_api.h"
#include "tests/support/accuraterip_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Track 2 holds disc sectors 1200 to 2099; sector 1900 is 9.33 s into it.
const emulated_disc disc{"secure", {1200, 900}};

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

void remove_rip(const std::string& folder)
{
    for (const std::string& name : files_in(folder + "\\"))
        DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
}

struct secure_case {
    const char* name;
    const char* model;
    std::vector<std::string> args;
    bool written;
    const char* says;  // in the log (written) or the error line (failed)
};

void PrintTo(const secure_case& c, std::ostream* out)
{
    *out << c.name;
}

}  // namespace

class emulated_drive_secure_read : public ::testing::TestWithParam<secure_case> {};

TEST_P(emulated_drive_secure_read, reads_again_or_fails_with_the_position)
{
    const secure_case& c = GetParam();
    drive_faults faults;
    faults.model = c.model;
    ASSERT_EQ(emulated_drive_insert(disc, faults), "");
    const std::string folder = emulated_drive_folder() + "\\secure-out";
    std::vector<std::string> args = {"-q", "-y", "--all", "D:", folder};
    args.insert(args.begin(), c.args.begin(), c.args.end());
    const cdaconv_result run = run_cdaconv(args);
    const std::string log = read_text(folder + "\\rip.log");
    if (c.written) {
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(compare_wav_with_disc(folder + "\\Track02.wav", disc, uint64_t{1200} * cd_sector_bytes,
                                        uint64_t{900} * cd_sector_bytes),
                  "");
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
    } else {
        EXPECT_EQ(run.exit_code, 1) << run.output;
        // One line, its end as the console writes it.
        EXPECT_EQ(run.output, std::string("cdaconv: D:\\Track02.cda: ") + c.says + "\r\n");
        EXPECT_FALSE(file_exists(folder + "\\Track02.wav"));
    }
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive";
    remove_rip(folder);
}

INSTANTIATE_TEST_SUITE_P(
    faults, emulated_drive_secure_read,
    ::testing::Values(
        secure_case{"refused_three_times", "fail:1900:3", {}, true,
                    "suspicious positions: 0:00:09.33 (sector 1900)"},
        secure_case{"refused_every_time", "fail:1900:1000000", {}, false,
                    "read refused at 0:00:09.33 (sector 1900, unreadable after 10 retries)"},
        secure_case{"unstable_under_a_cache", "unstable:1900,cache:1000", {"--test"}, false,
                    "unstable read at or after 0:00:09.00"},
        secure_case{"test_and_copy", "", {"--test"}, true, "test and copy: match"}),
    [](const ::testing::TestParamInfo<secure_case>& p) { return std::string(p.param.name); });

// A drive reads with its offset; the log of a drive says when none is set.
TEST(emulated_drive_offset, takes_the_frames_after_the_track_from_the_drive)
{
    ASSERT_EQ(emulated_drive_insert(disc), "");
    const std::string wav = emulated_drive_folder() + "\\offset.wav";
    const cdaconv_result run = run_cdaconv({"-q", "-y", "--offset", "667", "D:\\Track01.cda", wav});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(compare_wav_with_disc(wav, disc, 667 * 4, uint64_t{1200} * cd_sector_bytes), "");
    DeleteFileA(wav.c_str());

    const std::string folder = emulated_drive_folder() + "\\offset-out";
    const cdaconv_result all = run_cdaconv({"-q", "-y", "--all", "D:", folder});
    ASSERT_EQ(all.exit_code, 0) << all.output;
    EXPECT_NE(read_text(folder + "\\rip.log").find("Read offset: not set (0 applied)\r\n"), std::string::npos);
    remove_rip(folder);
}

// --find-offset reads the drive itself: the image is what the drive gives,
// so its own sums match at offset 0.
TEST(emulated_drive_offset, is_found_from_the_database_file)
{
    ASSERT_EQ(emulated_drive_insert(disc), "");
    const std::string audio = read_text(emulated_disc_bin(disc));
    ASSERT_EQ(audio.size(), size_t{2100} * cd_sector_bytes);
    const std::string database = emulated_drive_folder() + "\\dBAR.bin";
    std::ofstream(database, std::ios::binary) << reference_accuraterip_file(
        reinterpret_cast<const uint8_t*>(audio.data()), disc.track_sectors, false, 10);
    const cdaconv_result run = run_cdaconv({"--find-offset", "--accuraterip", database, "D:"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), "offset +0: 2 of 2 tracks match (confidence 10, 9)\r\n")
        << run.output;
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive";
    DeleteFileA(database.c_str());
}
