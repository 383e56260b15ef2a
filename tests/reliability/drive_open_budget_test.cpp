// How often a cdaconv run opens the drive, counted by the preloaded stand-in
// of the platform's drive, which sees every open: cdaconv's own, the
// framework's track files' and the plug-in's readers'. A run reads the disc
// once; each opened track costs the plug-in its scan and streaming readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/reliability/fault_report.h"
#include "tests/support/accuraterip_reference.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

TEST(drive_open_budget, each_run_reads_the_disc_once)
{
    const std::string dir = fresh_folder("drive_open_budget");
    const std::string cue = dir + "/disc.cue";
    constexpr int tracks = 3;
    ASSERT_EQ(write_bin_cue(cue, marked_tracks({1000, 400, 300})), "");
    // The disc's AccurateRip file, for --find-offset (which tracks match does not count here).
    {
        std::ifstream bin(dir + "/disc.bin", std::ios::binary);
        const std::string audio((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
        std::ofstream(dir + "/dBAR.bin", std::ios::binary)
            << reference_accuraterip_file(reinterpret_cast<const uint8_t*>(audio.data()), {1000, 400, 300}, false, 5);
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        int opens;
    } cases[] = {
        // The run's reading, then the plug-in's scan and streaming readers.
        {"one track", {"D:\\Track02.cda", dir + "/one.wav"}, 3},
        {"--info TRACK", {"--info", "D:\\Track02.cda"}, 3},
        // The reading, then two readers a track.
        {"--all", {"--all", "D:", dir + "/all"}, 1 + 2 * tracks},
        // One reading: the table of contents and each track's first sectors.
        {"--info DRIVE:", {"--info", "D:"}, 1},
        {"--info DRIVE: --json", {"--info", "--json", "D:"}, 1},
        // cdaconv's own reading opens the drive once a track: for the
        // frames past a track's end a positive read offset needs (a middle
        // track's; the disc's last has none after it to read), and for the
        // test pass of --test.
        {"--offset", {"--offset", "6", "D:\\Track02.cda", dir + "/offset.wav"}, 4},
        {"--offset, the last track", {"--offset", "6", "D:\\Track03.cda", dir + "/last.wav"}, 3},
        {"--all --test", {"--test", "--all", "D:", dir + "/tested"}, 1 + 3 * tracks},
        // The reading, then cdaconv's own of the tracks it searches.
        {"--find-offset", {"--find-offset", "--accuraterip", dir + "/dBAR.bin", "D:"}, 2},
        // A track the disc does not have: the reading alone says so.
        {"no such track", {"D:\\Track07.cda", dir + "/none.wav"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = dir + "/report";
        fs::remove(report);
        std::vector<std::string> args = {"-q", "-y", "--drive", "D:=" + cue};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const program_run run = run_program(CDACONV, args,
                                            {"LD_PRELOAD=" CDA_FAULT_PRELOAD, "CDA_FAULTS_REPORT=" + report,
                                             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"});
        EXPECT_EQ(run.exit_code, std::string(c.name) == "no such track" ? 1 : 0) << run.err;
        const auto counts = fault_report_read(report);
        ASSERT_FALSE(counts.empty()) << "the preloaded stand-ins did not run";
        EXPECT_EQ(counts.at("drive_opens"), c.opens);
        EXPECT_EQ(counts.at("drive_releases"), counts.at("drive_opens"));
    }
}

}  // namespace
