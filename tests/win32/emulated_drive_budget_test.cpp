// How often a cdaconv.exe run opens the emulated drive (CreateFileA of
// \\.\D:, counted in the drive's log): the run's one reading of the disc,
// then the plug-in's scan and streaming readers for each track it opens.
// The framework's track files are D:'s own files here.
#include "tests/win32/emulated_cd_drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(emulated_drive_budget, each_run_reads_the_disc_once)
{
    const emulated_disc disc{"budget", {900, 400, 377}};
    ASSERT_EQ(emulated_drive_insert(disc), "");
    constexpr int tracks = 3;
    const std::string folder = emulated_drive_folder();
    const struct {
        const char* name;
        std::vector<std::string> args;
        int opens;
    } cases[] = {
        {"one track", {"D:\\Track02.cda", folder + "\\budget.wav"}, 3},
        {"--info TRACK", {"--info", "D:\\Track02.cda"}, 3},
        {"--all", {"--all", "D:", folder + "\\budget-all"}, 1 + 2 * tracks},
        {"--info DRIVE:", {"--info", "D:"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-q", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cdaconv_result run = run_cdaconv(args);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(run.drive_opens, c.opens) << run.output;
        EXPECT_EQ(run.drive_closes, run.drive_opens) << run.output;
    }
}

}  // namespace
