// The one-line causes the Linux build gives for a drive that does not open,
// with the failed open itself, and what an opened image says of its data.
#include "platform/cd_drive.h"
#include "platform/cd_unique_drive.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>
#include <cdio/cdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class drive_failure : public ::testing::Test {
protected:
    // The cause the open of drive K:, mapped to `source`, gives.
    static std::string cause_for(const fs::path& source)
    {
        const drive_mapping k('K', source.string());
        return open_failure("\\\\.\\K:");
    }
    static std::string open_failure(const char* device)
    {
        std::string why;
        const cd_unique_drive opened(cd_platform_drive(), device, &why);
        EXPECT_FALSE(opened) << device;
        return why;
    }
    const fs::path dir = test_scratch_dir();
};

TEST_F(drive_failure, names_what_the_drive_variable_holds)
{
    std::ofstream(dir / "notes.cue") << "this is no cue sheet\n";
    std::ofstream(dir / "lost.cue") << "FILE \"lost.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    fs::create_directories(dir / "folder.cue");
    const struct {
        fs::path source;
        std::string cause;
    } cases[] = {
        {dir / "missing.cue", "no such file: " + (dir / "missing.cue").string() + " (CDA_DRIVE_K)"},
        {dir / "folder.cue", (dir / "folder.cue").string() + " (CDA_DRIVE_K) is a folder, not a disc image or a drive"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cause_for(c.source), c.cause);
    // The image backend's own reason, the variable behind it.
    const std::string notes = cause_for(dir / "notes.cue");
    EXPECT_EQ(notes.rfind((dir / "notes.cue").string() + ": not a cue sheet", 0), 0u) << notes;
    const std::string lost = cause_for(dir / "lost.cue");
    EXPECT_EQ(lost.rfind((dir / "lost.cue").string() + ": no file lost.bin beside the cue sheet", 0), 0u) << lost;
    EXPECT_NE(lost.find(" (CDA_DRIVE_K)"), std::string::npos) << lost;
}

TEST_F(drive_failure, unreadable_image_says_so)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const fs::path cue = dir / "locked.cue";
    ASSERT_EQ(write_bin_cue(cue.string(), {{10, nullptr}}), "");
    fs::permissions(cue, fs::perms::none);
    EXPECT_EQ(cause_for(cue), "not readable: " + cue.string() + " (CDA_DRIVE_K) (Permission denied)");
}

TEST_F(drive_failure, unset_variable_names_the_default_drive)
{
    const drive_mapping unmapped('K');
    if (fs::exists("/dev/cdrom"))
        GTEST_SKIP() << "this machine has an optical drive";
    EXPECT_EQ(open_failure("\\\\.\\K:"), "no such file: /dev/cdrom (the default drive; CDA_DRIVE_K is not set)");
    EXPECT_EQ(open_failure("\\\\.\\"), "not a drive: \\\\.\\");
}

// A BIN file shorter than its cue sheet: the opened image names the sectors
// it lacks, and not the ones it holds.
TEST_F(drive_failure, missing_sectors_of_a_short_image)
{
    const test_disc disc('K', {{301, nullptr}, {1000, nullptr}, {77, nullptr}});
    const cd_drive drive = cd_platform_drive();
    const auto missing = [&](uint32_t sector, uint32_t count) {
        const cd_unique_drive opened(drive, "\\\\.\\K:");
        EXPECT_TRUE(opened);
        return opened ? drive.ops->missing_sector(drive.env, opened.get(), sector, count) : -2;
    };
    EXPECT_EQ(missing(0, 1378), -1);
    fs::resize_file(disc.bin(), (301 + 500) * cd_sector_bytes + 1000);
    EXPECT_EQ(missing(797, 4), -1);
    EXPECT_EQ(missing(799, 4), 802);  // 801 padded
    // The last track takes its length from the file: the lead-out is at 1301.
    EXPECT_EQ(missing(1301, 4), -1);
}

}  // namespace
