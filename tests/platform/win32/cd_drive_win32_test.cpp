// The Windows drive backend against the drives the system really has. Under
// wine C: is a folder, not a CD drive, and most letters name no drive at all;
// on a Windows machine with an audio CD inserted the last test reads it.
#include "platform/cd_drive.h"
#include "cdrom/cd_track_reader.h"
#include "platform/win32/windows_cdrom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A letter that names no drive on this system, or 0.
char unused_drive_letter()
{
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Y'; ++letter)
        if ((drives & (1u << (letter - 'A'))) == 0)
            return letter;
    return 0;
}

std::vector<char> drives_of_type(UINT type)
{
    std::vector<char> letters;
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char root[] = {letter, ':', '\\', '\0'};
        if ((drives & (1u << (letter - 'A'))) != 0 && GetDriveTypeA(root) == type)
            letters.push_back(letter);
    }
    return letters;
}

}  // namespace

TEST(cd_drive_win32, missing_drive_does_not_open)
{
    const char letter = unused_drive_letter();
    ASSERT_NE(letter, 0) << "every drive letter from Q to Y is in use";
    const std::string device = std::string("\\\\.\\") + letter + ":";
    const cd_drive drive = cd_platform_drive();
    std::string why;
    EXPECT_EQ(drive.ops->open(drive.env, device.c_str(), &why), nullptr);
    // The reason of that very attempt, as the system gave it.
    EXPECT_EQ(why, std::string("no drive ") + letter + ":");

    cd_track_reader reader;
    const std::string track = std::string(1, letter) + ":\\Track01.cda";
    EXPECT_EQ(reader.open_track(track.c_str()), cd_toc_status::no_drive);
    EXPECT_EQ(reader.drive_handle, nullptr);
    std::vector<uint8_t> buffer(4 * cd_sector_bytes, 0xEE);
    EXPECT_EQ(reader.read_sectors(buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    EXPECT_EQ(buffer[0], 0xEE);
}

// A fixed disk opens as a device but answers no CD-ROM request.
TEST(cd_drive_win32, disk_that_is_no_cd_drive_gives_no_toc_and_no_sectors)
{
    const std::vector<char> disks = drives_of_type(DRIVE_FIXED);
    ASSERT_FALSE(disks.empty()) << "the system has no fixed disk";
    const std::string device = std::string("\\\\.\\") + disks.front() + ":";

    const cd_drive drive = cd_platform_drive();
    const cd_drive_handle handle = drive.ops->open(drive.env, device.c_str(), nullptr);
    ASSERT_NE(handle, nullptr) << device;
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    cd_toc toc{};
    EXPECT_FALSE(drive.ops->read_toc(drive.env, handle, &toc));
    std::vector<uint8_t> buffer(4 * cd_sector_bytes, 0xEE);
    uint32_t delivered = 12345;
    EXPECT_FALSE(drive.ops->read_raw(drive.env, handle, 0, 4, buffer.data(), &delivered));
    EXPECT_EQ(delivered, 12345u);
    drive.ops->release(drive.env, handle);

    cd_track_reader reader;
    const std::string track = std::string(1, disks.front()) + ":\\Track01.cda";
    EXPECT_EQ(reader.open_track(track.c_str()), cd_toc_status::unreadable_toc);
    EXPECT_EQ(reader.duration_seconds(), 0);
    EXPECT_EQ(reader.read_sectors(buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    EXPECT_EQ(reader.drive_handle, nullptr);
}

// Needs a CD drive with an audio disc; skipped where there is none (wine).
TEST(cd_drive_win32, audio_disc_in_a_cd_drive_reads_its_first_track)
{
    for (const char letter : drives_of_type(DRIVE_CDROM)) {
        const std::string track = std::string(1, letter) + ":\\Track01.cda";
        cd_track_reader reader;
        if (reader.open_track(track.c_str()) != cd_toc_status::ok)
            continue;
        const bool data_track = (reader.toc.entries[0].control_adr & 0x04) != 0;
        if (data_track || reader.last_sector - reader.first_sector + 1 < 4)  // less than a packet
            continue;
        std::vector<uint8_t> buffer(4 * cd_sector_bytes);
        EXPECT_EQ(reader.read_sectors(buffer.data(), static_cast<uint32_t>(buffer.size())), buffer.size());
        EXPECT_EQ(reader.next_sector, static_cast<uint32_t>(reader.first_sector) + 4);
        return;
    }
    GTEST_SKIP() << "no CD drive with an audio disc";
}
