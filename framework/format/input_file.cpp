// Opening an input file (probe, byte stream, read_header), reading its
// packets, seeking and closing it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/format/byte_io.h"
#include "framework/format/packet_state.h"
#include "framework/format/rescale.h"
#include "framework/format/stream_parser.h"
#include "framework/format/stream_timings.h"
#include "framework/framework_host.h"

namespace {

constexpr int probe_size = 2048;
constexpr int probe_padding = 32;

// The registered format that scores the probe best; the first registered
// wins a tie, and a score of 0 claims nothing.
AVInputFormat* probe_formats(AVProbeData* probe)
{
    AVInputFormat* best = nullptr;
    int best_score = 0;
    for (AVInputFormat* f = av_iformat_next(nullptr); f != nullptr; f = av_iformat_next(f)) {
        if (f->read_probe == nullptr)
            continue;
        const int score = f->read_probe(probe);
        if (score > best_score) {
            best = f;
            best_score = score;
        }
    }
    return best;
}

// Frees what av_new_stream made for the context's streams.
void free_streams(AVFormatContext* s)
{
    for (unsigned i = 0; i < s->nb_streams && i < static_cast<unsigned>(MAX_STREAMS); ++i) {
        AVStream* st = s->streams[i];
        if (st == nullptr)
            continue;
        stream_parser_close(st);
        if (st->codec != nullptr) {
            avcodec_close(st->codec);
            std::free(st->codec);
        }
        std::free(st);
        s->streams[i] = nullptr;
    }
    s->nb_streams = 0;
}

void free_context(AVFormatContext* s)
{
    free_streams(s);
    byte_io_close(s->pb);
    std::free(s->priv_data);
    std::free(s);
}

// The stream a seek without a stream index goes by: the first video
// stream, else the first audio stream, else the first.
int default_stream_index(const AVFormatContext* s)
{
    if (s->nb_streams == 0)
        return -1;
    int first_audio = -1;
    for (unsigned i = 0; i < s->nb_streams; ++i) {
        const CodecType type = s->streams[i]->codec->codec_type;
        if (type == CODEC_TYPE_VIDEO)
            return static_cast<int>(i);
        if (first_audio < 0 && type == CODEC_TYPE_AUDIO)
            first_audio = static_cast<int>(i);
    }
    return first_audio >= 0 ? first_audio : 0;
}

}  // namespace

int av_open_input_file(AVFormatContext** out, const char* filename, AVInputFormat* format, int,
                       AVFormatParameters* params)
{
    if (out == nullptr)
        return AVERROR_EINVAL;
    *out = nullptr;
    if (filename == nullptr || std::strlen(filename) >= sizeof(AVFormatContext::filename))
        return AVERROR_EINVAL;

    ByteIOContext* pb = nullptr;
    int ret = byte_io_open(filename, &pb);
    if (ret < 0)
        return ret;

    if (format == nullptr) {
        unsigned char buf[probe_size + probe_padding] = {};
        const int got = get_buffer(pb, buf, probe_size);
        url_fseek(pb, 0, SEEK_SET);
        AVProbeData probe = {.filename = filename, .buf = buf, .buf_size = got > 0 ? got : 0};
        format = probe_formats(&probe);
        if (format == nullptr) {
            byte_io_close(pb);
            return AVERROR_EINVAL;
        }
    }
    if (format->read_header == nullptr || format->priv_data_size < 0) {
        byte_io_close(pb);
        return AVERROR_EINVAL;
    }

    auto* s = static_cast<AVFormatContext*>(std::calloc(1, sizeof(AVFormatContext)));
    if (s == nullptr) {
        byte_io_close(pb);
        return AVERROR_ENOMEM;
    }
    s->pb = pb;
    s->iformat = format;
    s->start_time = AV_NOPTS_VALUE;
    s->duration = AV_NOPTS_VALUE;
    std::strcpy(s->filename, filename);
    if (format->priv_data_size > 0) {
        s->priv_data = std::calloc(1, static_cast<size_t>(format->priv_data_size));
        if (s->priv_data == nullptr) {
            free_context(s);
            return AVERROR_ENOMEM;
        }
    }

    // A format whose header failed has released what it made: no read_close.
    ret = format->read_header(s, params);
    if (ret < 0) {
        free_context(s);
        return ret;
    }
    // The library does this when it looks at the streams (av_find_stream_info).
    update_stream_timings(s);
    *out = s;
    return 0;
}

int av_read_packet(AVFormatContext* s, AVPacket* pkt)
{
    if (s == nullptr || pkt == nullptr || s->iformat->read_packet == nullptr)
        return AVERROR_EINVAL;
    av_init_packet(pkt);
    packet_allocation_failed = false;
    const int ret = s->iformat->read_packet(s, pkt);
    if (ret < 0) {
        // The payload of a failed read is the format's to give back, as in
        // the generation-52 library: this framework frees nothing here, so a
        // format that forgets it leaks. A format may report any failure as
        // its own code (the CDA format gives -5, as for the end of its
        // track); the payload this framework could not allocate is reported
        // as what it is.
        return packet_allocation_failed ? AVERROR_ENOMEM : ret;
    }
    return 0;
}

int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags)
{
    if (s == nullptr || s->iformat->read_seek == nullptr)
        return AVERROR_EINVAL;
    // Frames cut from packets before the new position are dropped.
    for (unsigned i = 0; i < s->nb_streams; ++i)
        stream_parser_close(s->streams[i]);
    // No stream named: the default stream, the time given in AV_TIME_BASE
    // units and read in that stream's time base. A named stream's time is
    // already in its own.
    if (stream_index < 0) {
        stream_index = default_stream_index(s);
        if (stream_index < 0)
            return -1;
        const AVStream* st = s->streams[stream_index];
        if (st->time_base.num <= 0 || st->time_base.den <= 0)
            return AVERROR_EINVAL;
        timestamp = rescale(timestamp, st->time_base.den, AV_TIME_BASE * st->time_base.num);
    }
    return s->iformat->read_seek(s, stream_index, timestamp, flags);
}

void av_close_input_file(AVFormatContext* s)
{
    if (s == nullptr)
        return;
    if (s->iformat->read_close != nullptr)
        s->iformat->read_close(s);
    free_context(s);
}
