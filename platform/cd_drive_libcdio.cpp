// Drive backend over libcdio: real drives and disc images (BIN/CUE, cdrdao
// TOC, NRG).
//
// Drive letter X of a device path "\\.\X:" names the device or image in the
// environment variable CDA_DRIVE_X, or else libcdio's default optical drive.
#include "platform/cd_drive.h"

#include "platform/cd_track_path.h"
#include "platform/libcdio_open.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constinit std::mutex libcdio_open_lock;
thread_local std::string* libcdio_messages = nullptr;

// libcdio's default log handler prints to stdout and stderr and ends the
// process on an error message; a drive backend reports by its results only.
// Messages of an open that asked for them are kept for the caller.
void libcdio_quiet_log(cdio_log_level_t level, const char message[])
{
    if (level == CDIO_LOG_ASSERT)
        std::abort();  // libcdio's own invariant broke: do not run on past it
    if (libcdio_messages != nullptr && level >= CDIO_LOG_WARN && message != nullptr) {
        libcdio_messages->append(message);
        if (libcdio_messages->empty() || libcdio_messages->back() != '\n')
            libcdio_messages->push_back('\n');
    }
}

void libcdio_silence_once()
{
    static const bool silenced = (cdio_log_set_handler(libcdio_quiet_log), true);
    (void)silenced;
}

cd_drive_handle libcdio_open(void*, const char* device_path)
{
    const char letter = cd_device_drive_letter(device_path);
    if (letter == 0)
        return nullptr;
    char variable[cd_drive_variable_size];
    cd_drive_variable(letter, variable);
    const char* source = std::getenv(variable);
    return libcdio_open_source(source != nullptr && *source != '\0' ? source : nullptr, nullptr);
}

void libcdio_set_entry(cd_toc_entry& entry, uint8_t track, lsn_t lsn, bool data)
{
    const cd_msf msf = cd_sector_to_msf(lsn);  // lsn not below -150: checked by the caller
    entry.control_adr = static_cast<uint8_t>(0x10 | (data ? 0x04 : 0x00));
    entry.track_number = track;
    entry.address[0] = 0;
    entry.address[1] = msf.minutes;
    entry.address[2] = msf.seconds;
    entry.address[3] = msf.frames;
}

bool libcdio_read_toc(void*, cd_drive_handle drive, cd_toc* toc)
{
    CdIo_t* cdio = static_cast<CdIo_t*>(drive);
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t tracks = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || tracks == CDIO_INVALID_TRACK || tracks == 0 ||
        first + tracks - 1 > 99)
        return false;
    std::memset(toc, 0, sizeof *toc);
    const int last = first + tracks - 1;
    toc->first_track = first;
    toc->last_track = static_cast<uint8_t>(last);
    for (int i = 0; i <= tracks; ++i) {
        const track_t track = i < tracks ? static_cast<track_t>(first + i)
                                         : static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK);
        const lsn_t lsn = cdio_get_track_lsn(cdio, track);
        if (lsn == CDIO_INVALID_LSN || lsn < -cd_lead_in_sectors)
            return false;
        const bool data = i < tracks && cdio_get_track_format(cdio, track) != TRACK_FORMAT_AUDIO;
        libcdio_set_entry(toc->entries[i], track == CDIO_CDROM_LEADOUT_TRACK ? 0xAA : track, lsn, data);
    }
    const unsigned length = 2 + 8 * (unsigned(tracks) + 1);
    toc->length[0] = static_cast<uint8_t>(length >> 8);
    toc->length[1] = static_cast<uint8_t>(length);
    return true;
}

bool libcdio_read_raw(void*, cd_drive_handle drive, uint32_t sector, uint32_t count, void* buffer,
                      uint32_t* delivered)
{
    *delivered = 0;
    if (count == 0)
        return true;
    CdIo_t* cdio = static_cast<CdIo_t*>(drive);
    // libcdio cuts a request that reaches past the lead-out down to the
    // sectors before it and still reports success, leaving the rest of the
    // buffer unwritten. For a BIN/CUE image the lead-out is where the BIN file
    // ends, so a file shorter than its cue sheet cuts reads the same way, and
    // a file ending inside a sector yields a partial last sector: only whole
    // sectors before the lead-out are asked for, anything else is refused.
    const lsn_t lead_out = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (lead_out == CDIO_INVALID_LSN || lead_out < 0 || uint64_t(sector) + count > uint64_t(lead_out))
        return false;
    if (cdio_read_audio_sectors(cdio, buffer, static_cast<lsn_t>(sector), count) != DRIVER_OP_SUCCESS)
        return false;
    *delivered = count * cd_sector_bytes;
    return true;
}

void libcdio_release(void*, cd_drive_handle drive)
{
    cdio_destroy(static_cast<CdIo_t*>(drive));
}

constexpr cd_drive_ops libcdio_ops = {
    libcdio_open,
    libcdio_read_toc,
    libcdio_read_raw,
    libcdio_release,
};

}  // namespace

CdIo_t* libcdio_open_source(const char* source, std::string* messages)
{
    libcdio_silence_once();
    // The backend is a shared library, so the plug-in and the framework's
    // file layer take the same lock.
    std::lock_guard lock(libcdio_open_lock);
    libcdio_messages = messages;
    CdIo_t* cdio = source != nullptr ? cdio_open(source, DRIVER_UNKNOWN) : cdio_open(nullptr, DRIVER_DEVICE);
    libcdio_messages = nullptr;
    return cdio;
}

__attribute__((visibility("default"))) cd_drive cd_platform_drive()
{
    return {&libcdio_ops, nullptr};
}
