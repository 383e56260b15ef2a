/*
 * Opens a track through the framework and accepts it only if its first stream is audio. When the
 * open fails, the error code and the path become one line for the user, found by going from
 * general causes to the drive, the track number and the disc. That search may briefly open the
 * disc's first track, with a path from track_file_path, and closes it again.
 */
#include "host/cdaconv/track_open.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/cd_track_path.h"

namespace {

// Why `path`, whose open failed with `error`, cannot be read. Only the
// framework is asked: whether the disc in the same drive has a first track.
std::string track_open_failure(const std::string& path, int error)
{
    if (error == AVERROR_ENOMEM)
        return "out of memory while opening the track";
    const char letter = cd_path_drive_letter(path.c_str());
    if (letter == 0) {
        if (error == AVERROR_EINVAL)
            return "not a CD track file (no input format takes it)";
        if (error == AVERROR_EIO)
            return "not a track of a CD drive (a track file's path starts with its drive, e.g. D:\\Track01.cda)";
        // Errors are negative here, so the sign is turned back for strerror.
        return std::strerror(-error);
    }
    const std::string drive = std::string(1, letter) + ":";
    char variable[cd_drive_variable_size];
    cd_drive_variable(letter, variable);
    if (const char* source = std::getenv(variable); source != nullptr && *source != '\0') {
        std::error_code ec;
        // With an error_code, exists does not throw; a source that cannot be checked is reported
        // like a missing one.
        if (!std::filesystem::exists(source, ec))
            return "no drive " + drive + " (no such device or disc image: " + source + ")";
    }
    const int number = cd_track_number(path.c_str());
    if (number == 0)
        return "the path names no track (a track file is named like Track01.cda)";
    // Track 1 tells a missing track from a missing disc: if 7 failed and 1 opens, the disc is
    // there. If 1 itself failed, trying it again would tell nothing new.
    if (number != 1) {
        AVFormatContext* first = nullptr;
        if (av_open_input_file(&first, track_file_path(drive, 1).c_str(), nullptr, 0, nullptr) == 0) {
            av_close_input_file(first);
            return "no track " + std::to_string(number) + " on the disc in drive " + drive;
        }
    }
    return "no drive " + drive + " or no audio disc in it";
}

}  // namespace

std::string track_file_path(const std::string& drive, int number)
{
    char name[32];
    // Only the first two characters of the drive are used: "D:" and 1 give D:\Track01.cda.
    std::snprintf(name, sizeof name, "%.2s\\Track%02d.cda", drive.c_str(), number);
    return name;
}

bool opened_track::open(const std::string& path, std::string& message)
{
    const int result = av_open_input_file(&format_, path.c_str(), nullptr, 0, nullptr);
    if (result < 0) {
        format_ = nullptr;
        message = track_open_failure(path, result);
        return false;
    }
    // The count is tested first because streams[0] needs at least one stream. Unlike after a
    // failed open, format_ stays set on this failure.
    if (format_->nb_streams < 1 || format_->streams[0]->codec == nullptr ||
        format_->streams[0]->codec->codec_type != CODEC_TYPE_AUDIO) {
        message = "the input has no audio stream";
        return false;
    }
    return true;
}
