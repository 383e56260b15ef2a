// Why a drive of the Linux build cannot be opened: drive letter X names the
// device or image in CDA_DRIVE_X, or else libcdio's default drive. The
// backends' own reasons are those of a second open.
#include "platform/cd_drive_failure.h"
#include "platform/linux/cd_disc_linux.h"
#include "platform/cd_disc_text.h"
#include "platform/linux/cd_drive_linux.h"

#include <cdio/cdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cd_source_check.h"
#include "platform/cd_track_path.h"

namespace {

// `source` is the device or image of the drive; `what` says where it came from.
std::string source_failure(const char* device_path, const char* source, const std::string& what)
{
    struct stat info {};
    // A missing path and a folder get their own wording before anything is opened. ENOTDIR counts
    // as missing too: in /a/disc.cue/x, where disc.cue is a plain file, there is no x to find.
    if (::stat(source, &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return "no such file: " + std::string(source) + what;
        return std::string(source) + what + ": " + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode))
        return std::string(source) + what + " is a folder, not a disc image or a drive";
    if (std::string refusal = cd_source_refusal(source); !refusal.empty())
        return refusal + what;
    // This descriptor only tests read permission and is closed at once. O_NONBLOCK lets an optical
    // drive open with no disc in it, and keeps a FIFO from waiting for a writer.
    const int fd = ::open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "not readable: " + std::string(source) + what + " (" + std::strerror(errno) + ")";
    ::close(fd);

    std::string reason;
    // The second open goes by the drive letter's path, not by `source`. It can succeed where the
    // caller's open failed, for instance when a disc has been inserted since; `reason` then has
    // nothing to report.
    if (void* disc = cd_linux_drive_open(device_path, &reason); disc != nullptr) {
        cd_linux_drive_close(disc);
        return std::string(source) + what + " opens now";
    }
    return reason + what;
}

}  // namespace

__attribute__((visibility("default"))) std::string cd_drive_open_failure(const char* device_path)
{
    const char letter = cd_device_drive_letter(device_path);
    if (letter == 0)
        return "not a drive: " + std::string(device_path);
    char variable[cd_drive_variable_size];
    cd_drive_variable(letter, variable);
    const char* source = std::getenv(variable);
    // A variable set to nothing counts as unset and falls through to the default drive.
    if (source != nullptr && *source != '\0')
        return source_failure(device_path, source, " (" + std::string(variable) + ")");

    char* fallback = cdio_get_default_device(nullptr);
    if (fallback == nullptr)
        return "no CD drive: " + std::string(variable) + " is not set and libcdio finds no drive of its own";
    // libcdio allocated `fallback`, so it is freed here, but only once the line that quotes it is
    // built.
    std::string line = source_failure(device_path, fallback,
                                      " (libcdio's default drive; " + std::string(variable) + " is not set)");
    std::free(fallback);
    return line;
}

// -1 also stands for a drive that does not open, so it is no proof that the sectors can be read.
__attribute__((visibility("default"))) int64_t cd_drive_missing_sector(const char* device_path, uint32_t sector,
                                                                      uint32_t count)
{
    std::string reason;
    void* disc = cd_linux_drive_open(device_path, &reason);
    if (disc == nullptr)
        return -1;
    // The handle is a void*, so this cast holds only while cd_linux_drive_open hands out a
    // cd_linux_disc pointer.
    const int64_t missing = static_cast<cd_linux_disc*>(disc)->missing_sector(sector, count);
    cd_linux_drive_close(disc);
    return missing;
}

__attribute__((visibility("default"))) std::vector<std::string> cd_drive_image_notes(const char* device_path)
{
    std::string reason;
    void* disc = cd_linux_drive_open(device_path, &reason);
    if (disc == nullptr)
        return {};
    // notes() returns a reference into the disc, so the list is copied before the close.
    std::vector<std::string> notes = static_cast<cd_linux_disc*>(disc)->notes();
    cd_linux_drive_close(disc);
    return notes;
}

// A drive that does not open gives the same empty result as a disc without text.
__attribute__((visibility("default"))) cd_disc_text cd_drive_disc_text(const char* device_path)
{
    std::string reason;
    void* disc = cd_linux_drive_open(device_path, &reason);
    if (disc == nullptr)
        return {};
    cd_disc_text text = static_cast<cd_linux_disc*>(disc)->text();
    cd_linux_drive_close(disc);
    return text;
}
