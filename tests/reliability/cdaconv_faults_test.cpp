// cdaconv under faults: each run preloads the stand-ins of the drive, libdca
// and the C++ runtime (CDA_FAULTS) or sets the framework's own countdowns
// (CDA_HOST_FAIL). A conversion that meets a fault exits 1 with its message
// and leaves no output file; every drive handle is released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/reliability/fault_report.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

struct cdaconv_fault {
    const char* name;
    std::string environment;  // NAME=value
    const char* message;      // in the error line
    int min_reads_refused;
};

TEST(cdaconv_faults, each_fault_exits_one_with_its_message_and_no_output)
{
    const std::string dir = fresh_folder("cdaconv_faults");
    const std::string cue = dir + "/disc.cue";
    ASSERT_EQ(write_bin_cue(cue, marked_tracks({1000, 400})), "");
    const std::string short_cue = dir + "/short.cue";
    ASSERT_EQ(write_bin_cue(short_cue, marked_tracks({1000, 400})), "");
    fs::resize_file(dir + "/short.bin", 1200 * 2352 + 100);

    const cdaconv_fault cases[] = {
        {"drive refuses at the start", "CDA_FAULTS=refuse:0", "read refused", 1},
        {"drive refuses in the middle", "CDA_FAULTS=refuse:501", "read refused", 1},
        {"drive refuses the last sector", "CDA_FAULTS=refuse:999", "read refused", 1},
        {"drive goes away", "CDA_FAULTS=gone:600", "read refused", 1},
        // The open fails with ENOMEM (its message is checked below).
        {"reader allocation fails", "CDA_FAULTS=plugin_new:2", "D:\\Track01.cda: ", 0},
        {"stream creation fails", "CDA_HOST_FAIL=new_stream:1", "D:\\Track01.cda: ", 0},
    };
    for (const cdaconv_fault& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/out.wav";
        const std::string report = dir + "/report";
        fs::remove(out);
        fs::remove(report);
        const program_run run = run_program(
            CDACONV, {"-q", "--drive", "D:=" + cue, "D:\\Track01.cda", out},
            {c.environment, "LD_PRELOAD=" CDA_FAULT_PRELOAD, "CDA_FAULTS_REPORT=" + report,
             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find("cdaconv: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
        const auto counts = fault_report_read(report);
        ASSERT_FALSE(counts.empty()) << "the preloaded stand-ins did not run";
        EXPECT_GT(counts.at("drive_opens"), 0);
        EXPECT_EQ(counts.at("drive_releases"), counts.at("drive_opens"));
        EXPECT_GE(counts.at("refused_reads"), c.min_reads_refused);
    }

    // A BIN file cut inside track 2: the lead-out lies where the file's
    // sectors end, its partial last sector padded with zeros as a burner
    // writes it, so the track is what the file holds and converts.
    const std::string out = dir + "/short.wav";
    const program_run run = run_program(CDACONV, {"-q", "--drive", "D:=" + short_cue, "D:\\Track02.cda", out});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    sound_file wav;
    ASSERT_TRUE(read_sound_file(out, wav));
    std::vector<uint8_t> expected = marked_sectors(1000, 201);
    std::fill(expected.begin() + 200 * 2352 + 100, expected.end(), uint8_t(0));
    EXPECT_EQ(sample_bytes(wav.samples), expected);
}

// A stream or packet that cannot be allocated is reported as lack of memory,
// never as a missing drive or, mid-track, as the track's end.
TEST(cdaconv_faults, memory_faults_are_reported_as_such)
{
    const std::string dir = fresh_folder("cdaconv_memory_faults");
    const std::string cue = dir + "/disc.cue";
    ASSERT_EQ(write_bin_cue(cue, marked_tracks({1000})), "");
    for (const char* fault : {"CDA_HOST_FAIL=new_stream:1", "CDA_HOST_FAIL=new_packet:3"}) {
        SCOPED_TRACE(fault);
        const std::string out = dir + "/out.wav";
        fs::remove(out);
        const program_run run = run_program(CDACONV, {"-q", "--drive", "D:=" + cue, "D:\\Track01.cda", out}, {fault});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find("memory"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
