// Secure reading under the drive model's faults (CDA_FAULTS, preloaded):
// a sector refused a few times is read again and listed as suspicious, one
// refused every time fails its track with its position, and test & copy
// catches a sector that reads differently the second time, even under a
// drive cache that would hand back the first pass's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t sector_bytes = 2352;
// Track 2 holds disc sectors 1200 to 2099; sector 1900 is 9.33 s into it.
const std::vector<uint32_t> lengths = {1200, 900};

struct secure_case {
    const char* name;
    const char* faults;              // CDA_FAULTS
    std::vector<std::string> args;   // besides --all
    bool written;                    // track 2 written (exit 0), else failed (exit 1)
    const char* says;                // in the log (written) or the error line (failed)
};

void PrintTo(const secure_case& c, std::ostream* out)
{
    *out << c.name;
}

class cdaconv_secure_read : public cdaconv_folders, public testing::WithParamInterface<secure_case> {};

TEST_P(cdaconv_secure_read, reads_again_or_fails_with_the_position)
{
    const secure_case c = GetParam();
    const std::string cue = folder + "/disc.cue";
    ASSERT_EQ(write_bin_cue(cue, noise_tracks(lengths)), "");
    std::vector<std::string> args = {"-q", "--drive", "D:=" + cue, "--all", "D:", out};
    args.insert(args.begin(), c.args.begin(), c.args.end());
    const program_run rip = run_program(CDACONV, args,
                                        {"LD_PRELOAD=" CDA_FAULT_PRELOAD, std::string("CDA_FAULTS=") + c.faults,
                                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"});
    const std::string track = out + "/Track02.wav";
    const std::string log = read_file_text(out + "/rip.log");
    if (c.written) {
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        // The disc's own bytes, behind the 44-byte header (and before the
        // INFO chunk of the track's tags).
        const std::string bin = read_file_text(folder + "/disc.bin");
        const std::string wav = read_file_text(track);
        ASSERT_GE(wav.size(), 44 + lengths[1] * sector_bytes);
        EXPECT_EQ(wav.compare(40, 4, std::string{char(lengths[1] * sector_bytes), char(lengths[1] * sector_bytes >> 8),
                                                 char(lengths[1] * sector_bytes >> 16), 0}),
                  0)
            << "the data chunk's size";
        EXPECT_TRUE(wav.compare(44, lengths[1] * sector_bytes, bin, lengths[0] * sector_bytes,
                                lengths[1] * sector_bytes) == 0)
            << "track 2 differs from the disc";
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
    } else {
        EXPECT_EQ(rip.exit_code, 1);
        EXPECT_NE(rip.err.find(std::string("cdaconv: D:\\Track02.cda: ") + c.says), std::string::npos) << rip.err;
        EXPECT_FALSE(fs::exists(track));
        EXPECT_NE(log.find("failed:    D:\\Track02.cda: " + std::string(c.says)), std::string::npos) << log;
    }
    // Track 1 is untouched by the faults either way.
    EXPECT_TRUE(fs::exists(out + "/Track01.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    faults, cdaconv_secure_read,
    testing::Values(
        secure_case{"refused_three_times", "fail:1900:3", {}, true,
                    "suspicious positions: 0:00:09.33 (sector 1900)"},
        secure_case{"refused_three_times_with_test", "fail:1900:3", {"--test"}, true,
                    "suspicious positions: 0:00:09.33 (sector 1900)"},
        secure_case{"refused_every_time", "fail:1900:1000000", {}, false,
                    "read refused at 0:00:09.33 (sector 1900, unreadable after 10 retries)"},
        secure_case{"refused_more_often_than_the_retries", "fail:1900:6", {"--retries", "2"}, false,
                    "read refused at 0:00:09.33 (sector 1900, unreadable after 2 retries)"},
        // The cache holds the whole track after the test pass: only a copy
        // that reaches the disc sees the sector change.
        secure_case{"unstable_under_a_cache", "unstable:1900,cache:1000", {"--test"}, false,
                    "unstable read at or after 0:00:09.00"}),
    [](const testing::TestParamInfo<secure_case>& p) { return std::string(p.param.name); });

// Ctrl-C while the reader thread of the test pass reads ahead: the run
// stops there with the interrupt's status and one line, and leaves no file.
TEST_F(cdaconv_folders, an_interrupt_in_the_test_pass_stops_the_track)
{
    const std::string cue = folder + "/disc.cue";
    ASSERT_EQ(write_bin_cue(cue, noise_tracks(lengths)), "");
    const std::string wav = out + "/Track02.wav";
    const program_run rip = run_program(CDACONV, {"-q", "--test", "--drive", "D:=" + cue, "D:\\Track02.cda", wav},
                                        {"LD_PRELOAD=" CDA_FAULT_PRELOAD, "CDA_FAULTS=interrupt:1900",
                                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"});
    EXPECT_EQ(rip.exit_code, 130) << rip.err;
    EXPECT_EQ(rip.err, "cdaconv: D:\\Track02.cda: interrupted in the test pass\n");
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
}

TEST_F(cdaconv_folders, test_and_copy_logs_both_passes)
{
    const std::string cue = folder + "/disc.cue";
    ASSERT_EQ(write_bin_cue(cue, noise_tracks(lengths)), "");
    const program_run rip = run_program(CDACONV, {"-q", "--test", "--drive", "D:=" + cue, "--all", "D:", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    const std::string log = read_file_text(out + "/rip.log");
    const std::string crc = zlib_crc32(folder + "/disc.bin", lengths[0] * sector_bytes, lengths[1] * sector_bytes);
    EXPECT_NE(log.find("  CRC32:     " + crc + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  test CRC32: " + crc + "\n  test and copy: match\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Read mode:   10 retries a refused sector, test and copy\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Cache:       defeated before each re-read and the copy pass by a read of"), std::string::npos)
        << log;
}

}  // namespace
