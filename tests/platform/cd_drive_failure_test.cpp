// The one-line causes the libcdio build gives for a drive that does not open.
#include "platform/cd_drive_failure.h"
#include "platform/cd_drive.h"
#include "tools/disc_image/disc_image.h"

#include <gtest/gtest.h>
#include <cdio/cdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test points drive K at a source through CDA_DRIVE_K, tries to open it with the platform
// drive, and compares the text from cd_drive_open_failure with the expected cause. The sources
// live in a scratch folder that is made before each test and removed after it, along with the
// variable, so one test's mapping does not reach the next.
class DriveFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("cda_drive_failure_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        ::unsetenv("CDA_DRIVE_K");
        fs::remove_all(dir);
    }
    // The cause for drive K: mapped to `source`, checked to be a failing open.
    std::string cause_for(const fs::path& source)
    {
        ::setenv("CDA_DRIVE_K", source.c_str(), 1);
        const cd_drive drive = cd_platform_drive();
        cd_drive_handle handle = drive.ops->open(drive.env, "\\\\.\\K:");
        // This is an EXPECT because an ASSERT cannot return from a function that yields a string;
        // a handle from an unexpected success is therefore released below.
        EXPECT_EQ(handle, nullptr) << source;
        if (handle != nullptr)
            drive.ops->release(drive.env, handle);
        return cd_drive_open_failure("\\\\.\\K:");
    }
    fs::path dir;
};

TEST_F(DriveFailure, NamesWhatTheDriveVariableHolds)
{
    std::ofstream(dir / "notes.cue") << "this is no cue sheet\n";
    // A well-formed sheet whose data file is never written, so the failure comes from the missing
    // lost.bin.
    std::ofstream(dir / "lost.cue") << "FILE \"lost.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    fs::create_directories(dir / "folder.cue");
    const struct {
        fs::path source;
        std::string cause;
    } cases[] = {
        {dir / "missing.cue", "no such file: " + (dir / "missing.cue").string() + " (CDA_DRIVE_K)"},
        {dir / "folder.cue", (dir / "folder.cue").string() + " (CDA_DRIVE_K) is a folder, not a disc image or a drive"},
        {dir / "notes.cue", "not a disc image that libcdio can read: " + (dir / "notes.cue").string() + " (CDA_DRIVE_K)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cause_for(c.source), c.cause);
    // libcdio's own reason follows in brackets where it gives one.
    const std::string lost = cause_for(dir / "lost.cue");
    // rfind from position 0 can match only at the start, so this tests the prefix up to the
    // opening bracket.
    EXPECT_EQ(lost.rfind("not a disc image that libcdio can read: " + (dir / "lost.cue").string() + " (CDA_DRIVE_K) (", 0),
              0u)
        << lost;
    EXPECT_NE(lost.find("No such file or directory"), std::string::npos) << lost;
}

TEST_F(DriveFailure, UnreadableImageSaysSo)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const fs::path cue = dir / "locked.cue";
    ASSERT_EQ(write_bin_cue(cue.string(), {{10, nullptr}}), "");
    // Permissions go only after the image is written; removing the file later depends on the
    // folder's permissions, not on these.
    fs::permissions(cue, fs::perms::none);
    EXPECT_EQ(cause_for(cue), "not readable: " + cue.string() + " (CDA_DRIVE_K) (Permission denied)");
}

TEST_F(DriveFailure, UnsetVariableNamesLibcdiosDefaultDrive)
{
    ::unsetenv("CDA_DRIVE_K");
    char* fallback = cdio_get_default_device(nullptr);
    const bool has_drive = fallback != nullptr;
    // libcdio allocates this string and the caller frees it; free accepts null as well.
    std::free(fallback);
    if (has_drive)
        GTEST_SKIP() << "this machine has an optical drive";
    EXPECT_EQ(cd_drive_open_failure("\\\\.\\K:"),
              "no CD drive: CDA_DRIVE_K is not set and libcdio finds no drive of its own");
    EXPECT_EQ(cd_drive_open_failure("\\\\.\\"), "not a drive: \\\\.\\");
}

}  // namespace
