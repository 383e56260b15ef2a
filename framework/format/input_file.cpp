// Opening an input file (probe, byte stream, read_header), reading its
// packets, seeking and closing it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/format/byte_io.h"
#include "framework/format/packet_state.h"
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
        av_free_packet(pkt);
        // A format may report any failure as its own code (the CDA format
        // gives -5, as for the end of its track); the payload this framework
        // could not allocate is reported as what it is.
        return packet_allocation_failed ? AVERROR_ENOMEM : ret;
    }
    return 0;
}

int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags)
{
    if (s == nullptr || s->iformat->read_seek == nullptr)
        return AVERROR_EINVAL;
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
