/*
 * Turns a track file's path into a range of disc sectors and reads that range from the drive.
 * open_track and reopen_drive both run locate_track, whose outcome in status_ decides whether
 * read_sectors serves anything. A read past the last sector gives the drive back, so a caller that
 * then moves next_sector back has to call reopen_drive before reading.
 */
#include "cdrom/cd_track_reader.h"

#include "platform/cd_track_path.h"

cd_track_reader::cd_track_reader() : cd_track_reader(cd_platform_drive()) {}

cd_track_reader::cd_track_reader(cd_drive drive) : drive_(drive) {}

cd_track_reader::~cd_track_reader() = default;

cd_toc_status cd_track_reader::open_track(const char* path)
{
    drive_handle.reset();  // a reader opened twice gives up its first handle
    cd_device_path(path, device_);
    track_number = cd_track_number(path);
    status_ = locate_track();
    // Kept apart from status_, which a failed reopen overwrites, so that a later reopen may still
    // try.
    located_ = status_ == cd_toc_status::ok;
    if (located_)
        next_sector = static_cast<uint32_t>(first_sector);
    return status_;
}

bool cd_track_reader::reopen_drive()
{
    if (!located_)
        return false;
    if (drive_handle && status_ == cd_toc_status::ok)
        return true;
    status_ = locate_track();
    if (status_ == cd_toc_status::ok)
        return true;
    // locate_track may have opened the drive before the table or the track failed.
    drive_handle.reset();
    return false;
}

cd_toc_status cd_track_reader::locate_track()
{
    drive_handle = cd_unique_drive(drive_, device_);
    if (!drive_handle)
        return cd_toc_status::no_drive;
    if (const cd_toc_status table = cd_toc_read(drive_, drive_handle.get(), &toc); table != cd_toc_status::ok)
        return table;
    cd_toc_span span;
    const cd_toc_status track = cd_toc_track(toc, track_number, &span);
    if (track != cd_toc_status::ok)
        return track;
    first_sector = span.first_sector;
    last_sector = span.last_sector;
    return cd_toc_status::ok;
}

uint32_t cd_track_reader::read_sectors(void* buffer, uint32_t size)
{
    const uint32_t last = static_cast<uint32_t>(last_sector);
    if (status_ != cd_toc_status::ok || next_sector > last) {
        drive_handle.reset();
        return 0;
    }
    // The position was moved back after the end released the drive: a refusal, not an end of
    // track.
    if (!drive_handle)
        return read_failed;

    // Comparing distances keeps next_sector + count from overflowing. With last 100, next_sector
    // 99 and size 9,408, count falls from 4 to 2.
    uint32_t count = size / cd_sector_bytes;
    const uint32_t after_next = last - next_sector;  // sectors behind the position
    if (count > 0 && after_next < count - 1)
        count = after_next + 1;

    uint32_t delivered = 0;
    if (!drive_.ops->read_raw(drive_.env, drive_handle.get(), next_sector, count, buffer, &delivered))
        return read_failed;
    next_sector += count;
    // A drive never hands back more than it was asked for; never report more.
    const uint32_t asked = count * cd_sector_bytes;
    return delivered > asked ? asked : delivered;
}

int32_t cd_track_reader::duration_seconds() const
{
    // Both ends belong to the track: sectors 0 to 149 are 150, or 2 seconds.
    const int64_t sectors = int64_t(last_sector) - first_sector + 1;
    return static_cast<int32_t>(sectors * cd_sector_bytes / cd_bytes_per_second);
}
