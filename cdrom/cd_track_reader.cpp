#include "cdrom/cd_track_reader.h"

#include <cstring>

#include "platform/cd_track_path.h"

namespace {

const cd_toc_entry* toc_entry(const cd_toc& toc, int index)
{
    if (index < 0 || index >= cd_toc_max_entries)
        return nullptr;
    return &toc.entries[index];
}

}  // namespace

const char* cd_track_status_text(cd_track_status status)
{
    switch (status) {
    case cd_track_status::ok: return "ok";
    case cd_track_status::not_opened: return "track not opened";
    case cd_track_status::no_drive: return "no such drive";
    case cd_track_status::no_toc: return "no table of contents (no audio disc in the drive?)";
    case cd_track_status::no_track: return "the path names no track";
    case cd_track_status::not_on_disc: return "no such track on the disc";
    case cd_track_status::data_track: return "a data track, not audio";
    }
    return "unknown";
}

cd_track_reader::cd_track_reader() : cd_track_reader(cd_platform_drive()) {}

cd_track_reader::cd_track_reader(cd_drive drive) : drive_(drive) {}

cd_track_reader::~cd_track_reader() = default;

cd_track_status cd_track_reader::open_track(const char* path)
{
    drive_handle.reset();  // a reader opened twice gives up its first handle
    cd_device_path(path, device_);
    track_number = cd_track_number(path);
    status_ = locate_track();
    if (status_ == cd_track_status::ok)
        next_sector = static_cast<uint32_t>(first_sector);
    return status_;
}

bool cd_track_reader::reopen_drive()
{
    if (status_ != cd_track_status::ok)
        return false;
    if (drive_handle)
        return true;
    status_ = locate_track();
    if (status_ == cd_track_status::ok)
        return true;
    drive_handle.reset();
    return false;
}

cd_track_status cd_track_reader::locate_track()
{
    drive_handle = cd_unique_drive(drive_, device_);
    if (!drive_handle)
        return cd_track_status::no_drive;
    if (!drive_.ops->read_toc(drive_.env, drive_handle.get(), &toc)) {
        std::memset(&toc, 0, sizeof toc);
        return cd_track_status::no_toc;
    }
    if (!cd_toc_names_tracks(toc))
        return cd_track_status::no_toc;
    const int first = toc.first_track;
    const int last = toc.last_track;
    if (track_number == 0)
        return cd_track_status::no_track;
    if (track_number < first || track_number > last)
        return cd_track_status::not_on_disc;

    // Track n starts at the (n - first)-th entry and ends one sector before
    // the next entry, the lead-out for the last track.
    const cd_toc_entry* start = toc_entry(toc, track_number - first);
    const cd_toc_entry* end = toc_entry(toc, track_number - first + 1);
    if (start == nullptr || end == nullptr)
        return cd_track_status::no_toc;
    const int32_t first_s = cd_toc_entry_sector(*start);
    const int32_t last_s = cd_toc_entry_sector(*end) - 1;
    // A track can neither begin before the program area (0:02:00) nor end
    // before it begins (entries out of order, an end entry at 0:02:00, an
    // image shorter than its cue sheet).
    if (first_s < 0 || last_s < first_s)
        return cd_track_status::no_toc;
    if ((start->control_adr & cd_toc_control_data) != 0)
        return cd_track_status::data_track;
    first_sector = first_s;
    last_sector = last_s;
    return cd_track_status::ok;
}

uint32_t cd_track_reader::read_sectors(void* buffer, uint32_t size)
{
    const uint32_t last = static_cast<uint32_t>(last_sector);
    if (status_ != cd_track_status::ok || next_sector > last) {
        drive_handle.reset();
        return 0;
    }
    if (!drive_handle)
        return read_failed;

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
    const int64_t sectors = int64_t(last_sector) - first_sector + 1;
    return static_cast<int32_t>(sectors * cd_sector_bytes / cd_bytes_per_second);
}
