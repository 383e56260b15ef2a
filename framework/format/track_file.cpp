/*
 * Builds the 44-byte track file from a disc's table of contents. A path is turned into a device
 * and a track number, the drive is opened and its table read, and the bytes are then laid out from
 * that table alone. The serial number and the track list come from the same table, and both treat
 * an unusable one as having no entries.
 */
#include "framework/format/track_file.h"

#include <cstring>

#include "platform/cd_geometry.h"
#include "platform/cd_toc_read.h"
#include "platform/cd_track_path.h"
#include "platform/cd_unique_drive.h"

namespace {

void put_u16(uint8_t* p, uint32_t v)
{
    // Written byte by byte, so the result is little-endian on any host.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v)
{
    put_u16(p, v & 0xFFFF);
    put_u16(p + 2, v >> 16);
}

// Frames, seconds, minutes, 0 of a count of sectors.
void put_msf(uint8_t* p, uint32_t sectors)
{
    const cd_msf msf = cd_sectors_to_msf(sectors);
    p[0] = msf.frames;
    p[1] = msf.seconds;
    p[2] = msf.minutes;
    p[3] = 0;
}

// Entries of the track entries and the lead-out; 0 for a table that is unusable.
int toc_entry_count(const cd_toc& toc)
{
    // Tracks 1 to 12 give 12 - 1 + 2 = 13 entries, the lead-out being the last.
    return cd_toc_check(toc) == cd_toc_status::ok ? toc.last_track - toc.first_track + 2 : 0;
}

}  // namespace

uint32_t cd_track_file_serial(const cd_toc& toc)
{
    uint32_t serial = 0;
    const int count = toc_entry_count(toc);
    for (int i = 0; i < count; ++i) {
        const uint8_t* a = toc.entries[i].address;
        // An address of 0:02:00 adds 2 << 8 = 512. The unsigned sum wraps on overflow.
        serial += (uint32_t(a[1]) << 16) | (uint32_t(a[2]) << 8) | a[3];
    }
    return serial;
}

bool cd_track_file_bytes(const cd_toc& toc, int32_t track, uint8_t out[cd_track_file_size])
{
    cd_toc_span span;
    // Checked before the first write, so out is untouched when the result is false.
    if (toc_entry_count(toc) == 0 || cd_toc_track(toc, track, &span) != cd_toc_status::ok)
        return false;
    const int32_t first_sector = span.first_sector;
    // last_sector is inclusive: sectors 0 to 14999 make a length of 15000.
    const int32_t length = span.last_sector - span.first_sector + 1;

    std::memcpy(out, "RIFF", 4);
    put_u32(out + 4, 36);
    std::memcpy(out + 8, "CDDAfmt ", 8);
    put_u32(out + 16, 24);
    put_u16(out + 20, 1);
    put_u16(out + 22, static_cast<uint32_t>(track));
    put_u32(out + 24, cd_track_file_serial(toc));
    put_u32(out + 28, static_cast<uint32_t>(first_sector));
    put_u32(out + 32, static_cast<uint32_t>(length));
    // A track at sector 0 is stored as sector 150, which is 0:02:00, or bytes 0, 2, 0, 0.
    put_msf(out + 36, static_cast<uint32_t>(first_sector + cd_lead_in_sectors));
    put_msf(out + 40, static_cast<uint32_t>(length));
    return true;
}

std::vector<int32_t> cd_track_file_tracks(const cd_toc& toc)
{
    // The loop below stops one entry early to leave out the lead-out.
    std::vector<int32_t> tracks;
    // Every track but a data track has its file, also one that cannot be
    // served: opening that file is what fails, and says why.
    for (int i = 0; i + 1 < toc_entry_count(toc); ++i)
        if (cd_toc_track(toc, toc.first_track + i, nullptr) != cd_toc_status::data_track)
            tracks.push_back(toc.first_track + i);
    return tracks;
}

bool cd_track_file_for_path(const char* path, cd_drive drive, uint8_t out[cd_track_file_size])
{
    char device[7];
    cd_device_path(path, device);
    const cd_unique_drive opened(drive, device);
    cd_toc toc{};
    // The table is read only if the drive opened.
    if (!opened || cd_toc_read(drive, opened.get(), &toc) != cd_toc_status::ok)
        return false;
    return cd_track_file_bytes(toc, cd_track_number(path), out);
}
