// The platform's drive backend on Linux. Drive letter X of a device path
// "\\.\X:" names its source in the environment variable CDA_DRIVE_X: a cue
// sheet, a cdrdao TOC or NRG image, or an optical drive's device; without
// the variable, the system's default drive /dev/cdrom. Each kind is opened by its own
// backend; anything else is refused, with a reason that names the source.
#include "platform/linux/cd_disc_linux.h"
#include "platform/cd_drive.h"
#include "platform/cd_source_check.h"
#include "platform/cd_toc_session.h"
#include "platform/cd_track_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool linux_has_extension(const char* path, const char* extension)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (dot == nullptr || (slash != nullptr && slash > dot))
        return false;
    for (++dot; *dot != '\0' && *extension != '\0'; ++dot, ++extension)
        if (std::tolower(static_cast<unsigned char>(*dot)) != *extension)
            return false;
    return *dot == '\0' && *extension == '\0';
}

// Opens `source`, the device or image of a drive; `what` says where the
// name came from (" (CDA_DRIVE_D)") and follows it in every reason.
cd_linux_disc* linux_open_source(const char* source, const std::string& what, std::string* reason)
{
    struct stat st {};
    if (::stat(source, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            *reason = "no such file: " + std::string(source) + what;
        else
            *reason = std::string(source) + what + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        *reason = std::string(source) + what + " is a folder, not a disc image or a drive";
        return nullptr;
    }
    if (std::string refusal = cd_source_refusal(source); !refusal.empty()) {
        *reason = refusal + what;
        return nullptr;
    }
    // Said apart from the backends' own reasons: they cannot tell a file
    // they may not read from one they do not understand.
    const int fd = ::open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = "not readable: " + std::string(source) + what + " (" + std::strerror(errno) + ")";
        return nullptr;
    }
    ::close(fd);

    std::unique_ptr<cd_linux_disc> disc;  // freed when naming its source throws
    if (S_ISBLK(st.st_mode))
        disc.reset(cd_libcdio_device_open(source, reason));
    else if (linux_has_extension(source, "cue"))
        disc.reset(cd_cue_disc_open(source, reason));
    else if (linux_has_extension(source, "toc"))
        disc.reset(cd_toc_disc_open(source, reason));
    else if (linux_has_extension(source, "nrg"))
        disc.reset(cd_nrg_disc_open(source, reason));
    else
        *reason = std::string(source) + ": not a disc image this reads (a .cue sheet, .toc or .nrg image) "
                                        "nor an optical drive";
    if (disc == nullptr) {
        *reason += what;
        return nullptr;
    }
    disc->set_source({!S_ISBLK(st.st_mode), source});
    return disc.release();
}

// The device udev links to the first optical drive.
constexpr char linux_default_drive[] = "/dev/cdrom";

// Drive letter X reads what CDA_DRIVE_X names, else the default drive.
cd_linux_disc* linux_open_drive(const char* device_path, std::string* reason)
{
    const char letter = cd_device_drive_letter(device_path);
    if (letter == 0) {
        *reason = "not a drive: " + std::string(device_path);
        return nullptr;
    }
    char variable[cd_drive_variable_size];
    cd_drive_variable(letter, variable);
    const char* source = std::getenv(variable);
    if (source != nullptr && *source != '\0')
        return linux_open_source(source, " (" + std::string(variable) + ")", reason);

    return linux_open_source(linux_default_drive, " (the default drive; " + std::string(variable) + " is not set)",
                             reason);
}

// The plug-in opens drives through this from the framework's callbacks, and
// nothing may throw across those: an image backend that runs out of memory
// (std::bad_alloc from its strings and tables) is a drive that does not open.
cd_drive_handle linux_open(void*, const char* device_path, std::string* why)
{
    try {
        std::string reason;
        cd_linux_disc* disc = linux_open_drive(device_path, &reason);
        if (disc == nullptr && why != nullptr)
            *why = reason;
        return disc;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool linux_read_toc(void*, cd_drive_handle drive, cd_toc* toc)
{
    return static_cast<cd_linux_disc*>(drive)->read_toc(toc);
}

bool linux_read_raw(void*, cd_drive_handle drive, uint32_t sector, uint32_t count, void* buffer,
                    uint32_t* delivered)
{
    return static_cast<cd_linux_disc*>(drive)->read_raw(sector, count, buffer, delivered);
}

void linux_release(void*, cd_drive_handle drive)
{
    delete static_cast<cd_linux_disc*>(drive);
}

std::vector<std::string> linux_notes(void*, cd_drive_handle drive)
{
    return static_cast<cd_linux_disc*>(drive)->notes();
}

int64_t linux_missing_sector(void*, cd_drive_handle drive, uint32_t sector, uint32_t count)
{
    return static_cast<cd_linux_disc*>(drive)->missing_sector(sector, count);
}

cd_disc_text linux_text(void*, cd_drive_handle drive)
{
    return static_cast<cd_linux_disc*>(drive)->text();
}

int linux_last_session(void*, cd_drive_handle drive)
{
    auto* disc = static_cast<cd_linux_disc*>(drive);
    cd_toc toc{};
    const cd_toc_session session = disc->last_session();
    if (session == cd_toc_session::unknown || !disc->read_toc(&toc))
        return 0;
    return session == cd_toc_session::later ? toc.last_track : toc.first_track;
}

bool linux_read_q(void*, cd_drive_handle drive, uint32_t sector, int* track, int* index)
{
    return static_cast<cd_linux_disc*>(drive)->read_q(sector, track, index);
}

cd_inquiry_status linux_inquiry(void*, cd_drive_handle drive, cd_drive_inquiry* out)
{
    return static_cast<cd_linux_disc*>(drive)->inquiry(out);
}

cd_drive_source linux_source(void*, cd_drive_handle drive)
{
    return static_cast<cd_linux_disc*>(drive)->source();
}

constexpr cd_drive_ops linux_ops = {
    .open = linux_open,
    .read_toc = linux_read_toc,
    .read_raw = linux_read_raw,
    .release = linux_release,
    .notes = linux_notes,
    .missing_sector = linux_missing_sector,
    .text = linux_text,
    .last_session = linux_last_session,
    .read_q = linux_read_q,
    .inquiry = linux_inquiry,
    .source = linux_source,
};

}  // namespace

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
    static constinit std::mutex lock;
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

__attribute__((visibility("default"))) cd_drive cd_platform_drive()
{
    return {&linux_ops, nullptr};
}
