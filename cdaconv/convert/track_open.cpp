#include "cdaconv/convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cdaconv/drive/drive.h"
#include "cdaconv/text/text.h"
#include "platform/cd_source_check.h"

namespace {

// Why `path`, whose open failed with `error`, cannot be read: the run's
// reading of its drive names the cause.
std::string track_open_failure(const track_path& path, const disc_layout* disc, int error)
{
    if (error == AVERROR_ENOMEM)
        return "out of memory while opening the track";
    // A FIFO, socket or device of that name is refused before it is opened.
    if (std::string refusal = cd_source_refusal(path.text.c_str()); !refusal.empty())
        return refusal;
    if (path.letter == 0 || disc == nullptr) {
        if (error == AVERROR_EINVAL)
            return "not a CD track file (no input format takes it)";
        if (error == AVERROR_EIO)
            return "not a track of a CD drive (a track file's path starts with its drive, e.g. D:\\Track01.cda)";
        return std::strerror(-error);
    }
    if (!disc->readable())
        return disc->failure();
    if (path.number == 0) {
        // The track number is the two characters before the last full stop.
        const size_t dot = path.text.rfind('.');
        const size_t slash = path.text.find_last_of("/\\");
        const bool named = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string extension = named ? path.text.substr(dot) : ".cda";
        return "the file name has no two-digit track number before \"" + extension +
               "\", as in Track01.cda or Track 7.cda";
    }
    if (std::string refusal = disc->refusal(path.number); !refusal.empty())
        return refusal;
    if (error == AVERROR_EINVAL)
        return "not a CD track file (no input format takes it)";
    return "the plug-in cannot open track " + std::to_string(path.number) + " (error " + std::to_string(error) + ")";
}

}  // namespace

bool opened_track::open(const track_path& path, const disc_layout* disc, std::string& error)
{
    const int result = av_open_input_file(&format_, path.text.c_str(), nullptr, 0, nullptr);
    if (result < 0) {
        format_ = nullptr;
        error = track_open_failure(path, disc, result);
        return false;
    }
    if (format_->nb_streams < 1 || format_->streams[0]->codec == nullptr ||
        format_->streams[0]->codec->codec_type != CODEC_TYPE_AUDIO) {
        error = "the input has no audio stream";
        return false;
    }
    return true;
}
