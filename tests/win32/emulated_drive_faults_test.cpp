// Faults of the emulated drive as cdaconv.exe and the Windows cda.plg meet
// them: a refused raw read, no disc, the medium gone mid-track. Each run
// fails with exit 1 and one line, leaves no file behind and closes every
// handle of the drive it opened.
#include "tests/win32/emulated_cd_drive.h"

#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const emulated_disc disc{"faults", {500, 1000}};

struct fault_case {
    const char* name;
    drive_faults faults;
};

void PrintTo(const fault_case& c, std::ostream* out)
{
    *out << c.name;
}

}  // namespace

class emulated_drive_fault : public ::testing::TestWithParam<fault_case> {};

TEST_P(emulated_drive_fault, fails_the_rip_and_leaves_nothing)
{
    ASSERT_EQ(emulated_drive_insert(disc), "");
    ASSERT_EQ(emulated_drive_set_faults(disc, GetParam().faults), "");
    const std::string folder = emulated_drive_folder() + "\\fault-out";
    const std::string wav = folder + "\\out.wav";
    CreateDirectoryA(folder.c_str(), nullptr);
    const cdaconv_result run = run_cdaconv({"-q", "D:\\Track02.cda", wav});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_EQ(run.output.rfind("cdaconv: ", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line:\n" << run.output;
    EXPECT_FALSE(file_exists(wav));
    EXPECT_EQ(files_in(folder + "\\").size(), 0u) << "a temporary file is left";
    EXPECT_GT(run.drive_opens, 0);
    EXPECT_EQ(run.drive_closes, run.drive_opens) << "CloseHandle calls of the drive";
    RemoveDirectoryA(folder.c_str());
}

// Track 2 holds disc sectors 500 to 1499.
INSTANTIATE_TEST_SUITE_P(
    faults, emulated_drive_fault,
    ::testing::Values(fault_case{"refused_first_sector", {500, -1, false}},
                      fault_case{"refused_middle_sector", {1001, -1, false}},
                      fault_case{"refused_last_sector", {1499, -1, false}},
                      fault_case{"medium_gone_mid_track", {-1, 900, false}},
                      fault_case{"no_disc", {-1, -1, true}}),
    [](const ::testing::TestParamInfo<fault_case>& p) { return std::string(p.param.name); });
