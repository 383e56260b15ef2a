#include "cdaconv/drive/drive.h"

#include "cdaconv/text/text.h"
#include "platform/cd_drive.h"
#include "platform/cd_drive_failure.h"
#include "platform/cd_track_path.h"
#include "platform/cd_unique_drive.h"

namespace {

std::string drive_name(char letter)
{
    return std::string(1, letter) + ":";
}

// The entry of track `number` (its start) and the one after it (its end);
// null when the table names no such track.
const cd_toc_entry* track_entry(const cd_toc& toc, int number)
{
    if (!cd_toc_names_tracks(toc) || number < toc.first_track || number > toc.last_track)
        return nullptr;
    return &toc.entries[number - toc.first_track];
}

const cd_toc_entry& lead_out(const cd_toc& toc)
{
    return toc.entries[toc.last_track - toc.first_track + 1];
}

std::string disc_time(int32_t sector)
{
    return cli_clock(static_cast<double>(sector + cd_lead_in_sectors) / cd_sectors_per_second, true);
}

}  // namespace

bool drive_read_toc(char letter, cd_toc& toc, std::string& cause)
{
    char device[7];
    cd_device_path(drive_name(letter).c_str(), device);
    const cd_drive drive = cd_platform_drive();
    const cd_unique_drive opened(drive, device);
    if (!opened) {
        cause = cd_drive_open_failure(device);
        return false;
    }
    if (!drive.ops->read_toc(drive.env, opened.get(), &toc)) {
        cause = "no disc in drive " + drive_name(letter) + " (it gives no table of contents)";
        return false;
    }
    if (!cd_toc_names_tracks(toc)) {
        cause = "the disc in drive " + drive_name(letter) + " has an unusable table of contents";
        return false;
    }
    return true;
}

std::vector<std::string> drive_image_notes(char letter)
{
    char device[7];
    cd_device_path(drive_name(letter).c_str(), device);
    return cd_drive_image_notes(device);
}

std::string drive_track_range(const cd_toc& toc)
{
    if (toc.first_track == toc.last_track)
        return "track " + std::to_string(toc.first_track);
    return "tracks " + std::to_string(toc.first_track) + "-" + std::to_string(toc.last_track);
}

std::vector<int> drive_data_tracks(const cd_toc& toc)
{
    std::vector<int> tracks;
    for (int number = toc.first_track; track_entry(toc, number) != nullptr; ++number)
        if ((track_entry(toc, number)->control_adr & cd_toc_control_data) != 0)
            tracks.push_back(number);
    return tracks;
}

std::string drive_track_refusal(const cd_toc& toc, char letter, int number)
{
    const std::string track = "track " + std::to_string(number);
    const cd_toc_entry* entry = track_entry(toc, number);
    if (entry == nullptr)
        return "no " + track + " on the disc in drive " + drive_name(letter) + " (it has " +
               drive_track_range(toc) + ")";
    if ((entry->control_adr & cd_toc_control_data) != 0)
        return track + " is a data track, not audio";
    const int32_t start = cd_toc_entry_sector(entry[0]);
    const int32_t end = cd_toc_entry_sector(entry[1]);
    if (start < 0)
        return "the table of contents places " + track + " before the disc's program area (at " +
               disc_time(start) + ")";
    const int32_t disc_end = cd_toc_entry_sector(lead_out(toc));
    if (start >= disc_end)
        return "the disc image ends before " + track + " (at " + disc_time(disc_end) + ", " + track +
               " would start at " + disc_time(start) + ")";
    if (end <= start)
        return "the table of contents gives " + track + " no sectors";
    return {};
}

std::optional<int64_t> drive_image_end(char letter, const cd_toc& toc, int number, int64_t refused)
{
    const cd_toc_entry* entry = track_entry(toc, number);
    if (entry == nullptr)
        return std::nullopt;
    const int32_t start = cd_toc_entry_sector(entry[0]);
    const int32_t end = cd_toc_entry_sector(entry[1]);
    const int32_t disc_end = cd_toc_entry_sector(lead_out(toc));
    if (disc_end >= start && disc_end < end)
        return disc_end - start;
    if (start < 0 || refused < 0 || start + refused >= end)
        return std::nullopt;
    // The refused read asked for at most one packet of sectors.
    char device[7];
    cd_device_path(drive_name(letter).c_str(), device);
    const int64_t missing = cd_drive_missing_sector(device, static_cast<uint32_t>(start + refused), 4);
    if (missing < 0)
        return std::nullopt;
    return missing - start;
}
