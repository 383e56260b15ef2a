// The platform's drive backend on Linux. Drive letter X of a device path
// "\\.\X:" names its source in the environment variable CDA_DRIVE_X: a cue
// sheet, a cdrdao TOC or NRG image, or an optical drive's device; without
// the variable, the machine's own optical drive. Each kind is opened by its
// own backend; anything else is refused.
#include "platform/linux/cd_disc_linux.h"
#include "platform/cd_drive.h"
#include "platform/linux/cd_drive_linux.h"
#include "platform/cd_source_check.h"
#include "platform/cd_track_path.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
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

cd_linux_disc* linux_open_source(const char* source, std::string* reason)
{
    if (std::string refusal = cd_source_refusal(source); !refusal.empty()) {
        *reason = refusal;
        return nullptr;
    }
    struct stat st {};
    if (::stat(source, &st) != 0) {
        *reason = std::string("no such file: ") + source;
        return nullptr;
    }
    if (S_ISBLK(st.st_mode))
        return cd_libcdio_device_open(source, reason);
    if (linux_has_extension(source, "cue"))
        return cd_cue_disc_open(source, reason);
    if (linux_has_extension(source, "toc"))
        return cd_toc_disc_open(source, reason);
    if (linux_has_extension(source, "nrg"))
        return cd_nrg_disc_open(source, reason);
    *reason = std::string(source) + ": not a disc image this reads (a .cue sheet, .toc or .nrg image) "
                                    "nor an optical drive";
    return nullptr;
}

// The plug-in opens drives through this from the framework's callbacks, and
// nothing may throw across those: an image backend that runs out of memory
// (std::bad_alloc from its strings and tables) is a drive that does not open.
cd_drive_handle linux_open(void*, const char* device_path)
{
    try {
        std::string reason;
        return cd_linux_drive_open(device_path, &reason);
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

constexpr cd_drive_ops linux_ops = {
    linux_open,
    linux_read_toc,
    linux_read_raw,
    linux_release,
};

}  // namespace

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

void* cd_linux_drive_open(const char* device_path, std::string* reason)
{
    const char letter = cd_device_drive_letter(device_path);
    if (letter == 0) {
        *reason = std::string("no drive letter in ") + device_path;
        return nullptr;
    }
    char variable[cd_drive_variable_size];
    cd_drive_variable(letter, variable);
    const char* source = std::getenv(variable);
    if (source == nullptr || *source == '\0')
        return cd_libcdio_device_open(nullptr, reason);
    return linux_open_source(source, reason);
}

void cd_linux_drive_close(void* drive)
{
    delete static_cast<cd_linux_disc*>(drive);
}

__attribute__((visibility("default"))) cd_drive cd_platform_drive()
{
    return {&linux_ops, nullptr};
}
