// Streams of an opened input, made as the library makes them: MPEG-like
// timing (1/90,000 with 33 bits) until the format sets its own, no start
// time or duration yet, and a codec context with the library's defaults.
#include <cstdlib>

#include "framework/format/format_faults.h"
#include "framework/framework_host.h"

namespace {

// What avcodec_alloc_context leaves in the fields an audio stream meets;
// the rest is zero.
void codec_context_defaults(AVCodecContext* codec, bool decoding)
{
    codec->codec_type = CODEC_TYPE_UNKNOWN;
    codec->bit_rate = decoding ? 0 : 200000;  // no default bit rate when decoding
    codec->time_base = {0, 1};
    codec->sample_aspect_ratio = {0, 1};
    codec->pix_fmt = -1;
    codec->sample_fmt = SAMPLE_FMT_S16;
}

}  // namespace

AVStream* av_new_stream(AVFormatContext* s, int id)
{
    if (s == nullptr || s->nb_streams >= static_cast<unsigned>(MAX_STREAMS))
        return nullptr;
    if (new_stream_fault.due())
        return nullptr;
    auto* st = static_cast<AVStream*>(std::calloc(1, sizeof(AVStream)));
    auto* codec = static_cast<AVCodecContext*>(std::calloc(1, sizeof(AVCodecContext)));
    if (st == nullptr || codec == nullptr) {
        std::free(st);
        std::free(codec);
        return nullptr;
    }
    codec_context_defaults(codec, s->iformat != nullptr);
    st->index = static_cast<int>(s->nb_streams);
    st->id = id;
    st->codec = codec;
    st->time_base = {1, 90000};
    st->pts_wrap_bits = 33;
    st->start_time = AV_NOPTS_VALUE;
    st->duration = AV_NOPTS_VALUE;
    st->first_dts = AV_NOPTS_VALUE;
    st->cur_dts = 0;
    s->streams[s->nb_streams++] = st;
    return st;
}
