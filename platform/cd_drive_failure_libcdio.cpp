// Why a drive of the libcdio build cannot be opened: drive letter X names the
// device or image in CDA_DRIVE_X, or else libcdio's default drive.
#include "platform/cd_drive_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cd_track_path.h"
#include "platform/libcdio_open.h"

namespace {

// libcdio's first message that says more than that the open failed.
std::string libcdio_reason(const std::string& messages)
{
    size_t start = 0;
    while (start < messages.size()) {
        size_t end = messages.find('\n', start);
        if (end == std::string::npos)
            end = messages.size();
        std::string line = messages.substr(start, end - start);
        // Trimming comes before the comparison, so "init failed: " is skipped as well, and the
        // line kept fits into parentheses.
        while (!line.empty() && (line.back() == ':' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line != "init failed")
            return line;
        // Without a final newline, end is the size, so start passes it and the loop ends.
        start = end + 1;
    }
    return {};
}

// `source` is the device or image of the drive; `what` says where it came from.
std::string source_failure(const char* source, const std::string& what)
{
    struct stat info {};
    if (::stat(source, &info) != 0) {
        // ENOTDIR means that a part of the path before the last is a file, so the source cannot
        // exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return "no such file: " + std::string(source) + what;
        return std::string(source) + what + ": " + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode))
        return std::string(source) + what + " is a folder, not a disc image or a drive";
    // Tried before libcdio so that missing permission is named as such. O_NONBLOCK lets a drive
    // without a disc be opened and keeps the call from waiting.
    const int fd = ::open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "not readable: " + std::string(source) + what + " (" + std::strerror(errno) + ")";
    ::close(fd);

    std::string messages;
    // The messages of this very attempt are collected. If it succeeds, the handle is destroyed at
    // once, as only the answer matters.
    if (CdIo_t* cdio = libcdio_open_source(source, &messages); cdio != nullptr) {
        cdio_destroy(cdio);
        return std::string(source) + what + " opens now";
    }
    const std::string reason = libcdio_reason(messages);
    const std::string kind = S_ISREG(info.st_mode) ? "not a disc image that libcdio can read: "
                                                   : "not a CD drive that libcdio can open: ";
    // The reason is added only if libcdio gave one beyond "init failed"; otherwise the line ends
    // after the source and its origin.
    return kind + source + what + (reason.empty() ? "" : " (" + reason + ")");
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
    // An empty variable counts as unset, as it does when the drive is opened, so both look at the
    // same source. For drive D the line then carries " (CDA_DRIVE_D)".
    if (source != nullptr && *source != '\0')
        return source_failure(source, " (" + std::string(variable) + ")");

    // The string belongs to the caller. It is freed only after source_failure has built its line,
    // which holds a copy of the name.
    char* fallback = cdio_get_default_device(nullptr);
    if (fallback == nullptr)
        return "no CD drive: " + std::string(variable) + " is not set and libcdio finds no drive of its own";
    const std::string line = source_failure(fallback, " (libcdio's default drive; " + std::string(variable) +
                                                          " is not set)");
    std::free(fallback);
    return line;
}
