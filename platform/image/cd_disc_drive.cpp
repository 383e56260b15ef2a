// The drive operations over a disc object (cd_linux_disc), whatever opened
// it: a disc image's reader or, on Linux, libcdio's drive. Shared by the
// backends of both systems, which differ only in how a drive letter's
// source is found and opened.
#include "platform/linux/cd_disc_linux.h"

#include "platform/cd_file.h"
#include "platform/cd_toc_session.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool disc_read_toc(void*, cd_drive_handle drive, cd_toc* toc)
{
    return static_cast<cd_linux_disc*>(drive)->read_toc(toc);
}

bool disc_read_raw(void*, cd_drive_handle drive, uint32_t sector, uint32_t count, void* buffer,
                   uint32_t* delivered)
{
    return static_cast<cd_linux_disc*>(drive)->read_raw(sector, count, buffer, delivered);
}

void disc_release(void*, cd_drive_handle drive)
{
    delete static_cast<cd_linux_disc*>(drive);
}

std::vector<std::string> disc_notes(void*, cd_drive_handle drive)
{
    return static_cast<cd_linux_disc*>(drive)->notes();
}

int64_t disc_missing_sector(void*, cd_drive_handle drive, uint32_t sector, uint32_t count)
{
    return static_cast<cd_linux_disc*>(drive)->missing_sector(sector, count);
}

cd_disc_text disc_text(void*, cd_drive_handle drive)
{
    return static_cast<cd_linux_disc*>(drive)->text();
}

int disc_last_session(void*, cd_drive_handle drive)
{
    auto* disc = static_cast<cd_linux_disc*>(drive);
    cd_toc toc{};
    const cd_toc_session session = disc->last_session();
    if (session == cd_toc_session::unknown || !disc->read_toc(&toc))
        return 0;
    return session == cd_toc_session::later ? toc.last_track : toc.first_track;
}

bool disc_read_q(void*, cd_drive_handle drive, uint32_t sector, int* track, int* index)
{
    return static_cast<cd_linux_disc*>(drive)->read_q(sector, track, index);
}

cd_inquiry_status disc_inquiry(void*, cd_drive_handle drive, cd_drive_inquiry* out)
{
    return static_cast<cd_linux_disc*>(drive)->inquiry(out);
}

cd_drive_source disc_source(void*, cd_drive_handle drive)
{
    return static_cast<cd_linux_disc*>(drive)->source();
}

}  // namespace

cd_drive_ops cd_disc_drive_ops(cd_drive_handle (*open)(void*, const char*, std::string*))
{
    return {
        .open = open,
        .read_toc = disc_read_toc,
        .read_raw = disc_read_raw,
        .release = disc_release,
        .notes = disc_notes,
        .missing_sector = disc_missing_sector,
        .text = disc_text,
        .last_session = disc_last_session,
        .read_q = disc_read_q,
        .inquiry = disc_inquiry,
        .source = disc_source,
    };
}

namespace {

// Whether the name of `path` ends in ".EXTENSION", case aside.
bool disc_has_extension(const char* path, const char* extension)
{
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || std::any_of(dot, dot + std::strlen(dot), cd_file_separator))
        return false;
    for (++dot; *dot != '\0' && *extension != '\0'; ++dot, ++extension)
        if (std::tolower(static_cast<unsigned char>(*dot)) != *extension)
            return false;
    return *dot == '\0' && *extension == '\0';
}

}  // namespace

cd_linux_disc* cd_image_disc_open(const char* path, const char* besides, std::string* error)
{
    if (disc_has_extension(path, "cue"))
        return cd_cue_disc_open(path, error);
    if (disc_has_extension(path, "toc"))
        return cd_toc_disc_open(path, error);
    if (disc_has_extension(path, "nrg"))
        return cd_nrg_disc_open(path, error);
    *error = std::string(path) + ": not a disc image this reads (a .cue sheet, .toc or .nrg image)" + besides;
    return nullptr;
}

cd_toc_session cd_linux_disc::last_session()
{
    return image_session();
}

cd_toc_session cd_linux_disc::image_session()
{
    if (session_decided_)
        return session_;
    session_decided_ = true;
    session_ = cd_toc_session::one;
    // Where the layout leaves room for the gap before a closing data track,
    // the sectors of that room decide.
    cd_toc toc{};
    if (!read_toc(&toc))
        return session_;
    toc.last_session = cd_toc_session::unknown;
    const cd_toc_audio_session room = cd_toc_audio_session_of(toc);
    if (!room.enhanced)
        return session_;
    const int32_t gap_start = room.lead_out;
    const int32_t data_start = cd_toc_entry_sector(toc.entries[toc.last_track - toc.first_track]);
    // The gap read a second at a time; the first sample that is not zero
    // ends the look.
    std::vector<uint8_t> buffer(cd_sectors_per_second * cd_sector_bytes);
    for (int32_t at = gap_start; at < data_start; at += int32_t(cd_sectors_per_second)) {
        const uint32_t count = uint32_t(std::min<int32_t>(int32_t(cd_sectors_per_second), data_start - at));
        uint32_t delivered = 0;
        if (!read_raw(uint32_t(at), count, buffer.data(), &delivered))
            return session_;
        if (std::any_of(buffer.begin(), buffer.begin() + count * cd_sector_bytes, [](uint8_t b) { return b != 0; }))
            return session_;
    }
    session_ = cd_toc_session::later;
    return session_;
}

std::mutex& cd_image_parser_lock()
{
    static std::mutex lock;
    return lock;
}

void cd_toc_set_entry(cd_toc& toc, int index, uint8_t track, int32_t sector, bool data)
{
    const cd_msf msf = cd_sector_to_msf(sector);
    cd_toc_entry& entry = toc.entries[index];
    entry.control_adr = static_cast<uint8_t>(0x10 | (data ? 0x04 : 0x00));
    entry.track_number = track;
    entry.address[0] = 0;
    entry.address[1] = msf.minutes;
    entry.address[2] = msf.seconds;
    entry.address[3] = msf.frames;
}

void cd_toc_set_header(cd_toc& toc, uint8_t first, int tracks)
{
    const unsigned length = 2 + 8 * (unsigned(tracks) + 1);
    toc.length[0] = static_cast<uint8_t>(length >> 8);
    toc.length[1] = static_cast<uint8_t>(length);
    toc.first_track = first;
    toc.last_track = static_cast<uint8_t>(first + tracks - 1);
}

