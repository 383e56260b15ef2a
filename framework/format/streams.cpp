// Streams of an opened input: each with a zero-filled codec context.
#include <cstdlib>

#include "framework/format/format_faults.h"
#include "framework/framework_host.h"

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
    st->index = static_cast<int>(s->nb_streams);
    st->id = id;
    st->codec = codec;
    st->time_base = {1, static_cast<int>(AV_TIME_BASE)};
    st->start_time = AV_NOPTS_VALUE;
    st->duration = AV_NOPTS_VALUE;
    st->cur_dts = 0;
    s->streams[s->nb_streams++] = st;
    return st;
}
