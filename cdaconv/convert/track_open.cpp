#include "cdaconv/convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cdaconv/drive/drive.h"
#include "cdaconv/text/text.h"
#include "platform/cd_source_check.h"
#include "platform/cd_track_path.h"

namespace {

// Why `path`, whose open failed with `error`, cannot be read: the drive and
// the disc's table of contents, read through the platform's drive interface,
// name the cause.
std::string track_open_failure(const std::string& path, int error)
{
    if (error == AVERROR_ENOMEM)
        return "out of memory while opening the track";
    // A FIFO, socket or device of that name is refused before it is opened.
    if (std::string refusal = cd_source_refusal(path.c_str()); !refusal.empty())
        return refusal;
    const char letter = cd_path_drive_letter(path.c_str());
    if (letter == 0) {
        if (error == AVERROR_EINVAL)
            return "not a CD track file (no input format takes it)";
        if (error == AVERROR_EIO)
            return "not a track of a CD drive (a track file's path starts with its drive, e.g. D:\\Track01.cda)";
        return std::strerror(-error);
    }
    cd_toc toc{};
    std::string cause;
    if (!drive_read_toc(letter, toc, cause))
        return cause;
    const int number = cd_track_number(path.c_str());
    if (number == 0) {
        // The track number is the two characters before the last full stop.
        const size_t dot = path.rfind('.');
        const std::string found = dot != std::string::npos && dot >= 2 ? " (here \"" + path.substr(dot - 2, 2) + "\")" : "";
        return "the path names no track: the two characters before the last full stop give its number" + found +
               ", as in Track01.cda or Track 7.cda";
    }
    if (std::string refusal = drive_track_refusal(toc, letter, number); !refusal.empty())
        return refusal;
    if (error == AVERROR_EINVAL)
        return "not a CD track file (no input format takes it)";
    return "the plug-in cannot open track " + std::to_string(number) + " (error " + std::to_string(error) + ")";
}

}  // namespace

std::string track_file_path(const std::string& drive, int number)
{
    char name[32];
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
    if (format_->nb_streams < 1 || format_->streams[0]->codec == nullptr ||
        format_->streams[0]->codec->codec_type != CODEC_TYPE_AUDIO) {
        message = "the input has no audio stream";
        return false;
    }
    return true;
}

std::string track_read_refusal(const std::string& path, int64_t refused, const std::string& at)
{
    const char letter = cd_path_drive_letter(path.c_str());
    const int number = cd_track_number(path.c_str());
    cd_toc toc{};
    std::string cause;
    if (letter != 0 && drive_read_toc(letter, toc, cause)) {
        if (const std::optional<int64_t> end = drive_image_end(letter, toc, number, refused)) {
            if (*end == 0)
                return "the disc image ends before track " + std::to_string(number) +
                       " (its data file is shorter than its cue sheet)";
            return "the disc image ends inside this track, at " +
                   cli_clock(static_cast<double>(*end) / cd_sectors_per_second, true) +
                   " (its data file is shorter than its cue sheet)";
        }
    }
    return "read refused at " + at;
}
