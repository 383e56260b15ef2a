// The platform's drive backend on Linux. Drive letter X of a device path
// "\\.\X:" names its source in the environment variable CDA_DRIVE_X: a cue
// sheet, a cdrdao TOC or NRG image, or an optical drive's device; without
// the variable, the system's default drive /dev/cdrom. Each kind is opened by its own
// backend; anything else is refused, with a reason that names the source.
#include "platform/linux/cd_disc_linux.h"
#include "platform/cd_drive.h"
#include "platform/cd_source_check.h"
#include "platform/cd_track_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Opens `source`, the device or image of a drive; `what` says where the
// name came from (" (CDA_DRIVE_D)") and follows it in every reason.
cd_linux_disc* linux_open_source(const char* source, const std::string& what, std::string* error)
{
    struct stat st {};
    if (::stat(source, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            *error = "no such file: " + std::string(source) + what;
        else
            *error = std::string(source) + what + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = std::string(source) + what + " is a folder, not a disc image or a drive";
        return nullptr;
    }
    if (std::string refusal = cd_source_refusal(source); !refusal.empty()) {
        *error = refusal + what;
        return nullptr;
    }
    // Said apart from the backends' own reasons: they cannot tell a file
    // they may not read from one they do not understand.
    const int fd = ::open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "not readable: " + std::string(source) + what + " (" + std::strerror(errno) + ")";
        return nullptr;
    }
    ::close(fd);

    std::unique_ptr<cd_linux_disc> disc;  // freed when naming its source throws
    if (S_ISBLK(st.st_mode))
        disc.reset(cd_libcdio_device_open(source, error));
    else
        disc.reset(cd_image_disc_open(source, " nor an optical drive", error));
    if (disc == nullptr) {
        *error += what;
        return nullptr;
    }
    disc->set_source({!S_ISBLK(st.st_mode), source});
    return disc.release();
}

// The device udev links to the first optical drive.
constexpr char linux_default_drive[] = "/dev/cdrom";

// Drive letter X reads what CDA_DRIVE_X names, else the default drive.
cd_linux_disc* linux_open_drive(const char* device_path, std::string* error)
{
    const char letter = cd_device_drive_letter(device_path);
    if (letter == 0) {
        *error = "not a drive: " + std::string(device_path);
        return nullptr;
    }
    char variable[cd_drive_variable_size];
    cd_drive_variable(letter, variable);
    const char* source = std::getenv(variable);
    if (source != nullptr && *source != '\0')
        return linux_open_source(source, " (" + std::string(variable) + ")", error);

    return linux_open_source(linux_default_drive, " (the default drive; " + std::string(variable) + " is not set)",
                             error);
}

// The plug-in opens drives through this from the framework's callbacks, and
// nothing may throw across those: an image backend that runs out of memory
// (std::bad_alloc from its strings and tables) is a drive that does not open.
cd_drive_handle linux_open(void*, const char* device_path, std::string* error)
{
    try {
        std::string reason;
        cd_linux_disc* disc = linux_open_drive(device_path, &reason);
        if (disc == nullptr && error != nullptr)
            *error = reason;
        return disc;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace


__attribute__((visibility("default"))) cd_drive cd_platform_drive()
{
    static const cd_drive_ops ops = cd_disc_drive_ops(linux_open);
    return {&ops, nullptr};
}
