// One track converted: opened, read in disc order by the track reader into
// the conversion, and its file completed.
#include <cmath>
#include <cstdio>
#include <memory>

#include "cdaconv/convert/convert.h"
#include "cdaconv/convert/track_conversion.h"
#include "cdaconv/text/text.h"

namespace {

// An opened decoder on the stream's codec context.
class opened_decoder {
public:
    ~opened_decoder()
    {
        if (context_ != nullptr)
            avcodec_close(context_);
    }
    bool open(AVCodecContext* context, std::string& error)
    {
        AVCodec* codec = avcodec_find_decoder(context->codec_id);
        if (codec == nullptr) {
            char text[64];
            std::snprintf(text, sizeof text, "no decoder for codec id 0x%X", unsigned(context->codec_id));
            error = text;
            return false;
        }
        if (const int result = avcodec_open(context, codec); result < 0) {
            error = std::string("cannot open decoder ") + codec->name + " (error " + std::to_string(result) + ")";
            return false;
        }
        context_ = context;
        return true;
    }

private:
    AVCodecContext* context_ = nullptr;
};

// Seeks to -ss, where a seek serves it.
bool seek_to_start(const track_request& request, AVFormatContext* format, std::string& error)
{
    // A DTS stream's -ss is served by decoding from the track's start.
    if (!request.start || (!request.copy && format->streams[0]->codec->codec_id == CODEC_ID_DTS))
        return true;
    const int64_t target_time = std::llround(*request.start * static_cast<double>(AV_TIME_BASE));
    if (av_seek_frame(format, 0, target_time, 0) < 0) {
        error = request.track.text + ": seek to " + text_clock(*request.start, true) + " refused";
        return false;
    }
    return true;
}

}  // namespace

track_outcome convert_track(const track_request& request, track_report& report, std::string& error)
{
    return convert_track(request, track_overlap{}, report, error);
}

track_outcome convert_track(const track_request& request, const track_overlap& overlap, track_report& report,
                            std::string& error)
{
    if (request.track.hidden && request.track.letter != 0 && request.disc != nullptr)
        return convert_hidden_track(request, report, error);
    opened_track input;
    if (!input.open(request.track, request.disc, error)) {
        error = request.track.text + ": " + error;
        return track_outcome::not_opened;
    }
    auto owned = std::make_unique<output_target>(request.output, request.container, request.overwrite);
    output_target& target = *owned;
    if (const std::string problem = target.check(); !problem.empty()) {
        error = request.output + ": " + problem;
        return track_outcome::failed;
    }
    opened_decoder decoder;
    if (!request.copy && !decoder.open(input.stream()->codec, error)) {
        error = request.track.text + ": " + error;
        return track_outcome::failed;
    }
    if (!seek_to_start(request, input.format(), error))
        return track_outcome::failed;
    track_read_request reading{request.track, input.format(), request.disc, request.reading,
                               seeked_seconds(request, input.stream()->codec)};
    track_reader reader(reading);
    track_conversion conversion(request, overlap, reader, input.format(), target);
    if (!reader.read(conversion, error) || !conversion.finish(error))
        return track_outcome::failed;
    const std::string summary = conversion.summary_text();
    if (target.finishing_behind())
        *overlap.behind = {std::move(owned), request.output, summary};
    else
        std::fputs(summary.c_str(), stderr);
    report = conversion.report();
    return track_outcome::done;
}

bool track_behind::settle(std::string& error)
{
    std::string detail;
    const bool committed = target->commit(detail);
    target.reset();
    if (!committed) {
        error = output + ": " + detail;
        return false;
    }
    std::fputs(summary.c_str(), stderr);
    return true;
}
