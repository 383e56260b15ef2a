// av_read_frame: the demuxer's packets as the decoder is to get them. A
// stream that asks for full parsing (need_parsing AVSTREAM_PARSE_FULL) of a
// codec with a parser, DTS here, is handed out one whole frame a packet;
// every other stream gets the demuxer's packets as they are.
#include <cstring>
#include <new>

#include "framework/format/stream_parser.h"
#include "framework/framework_host.h"

namespace {

bool cut_into_frames(const AVStream* st)
{
    return st->need_parsing == AVSTREAM_PARSE_FULL && st->codec != nullptr && st->codec->codec_id == CODEC_ID_DTS;
}

// Hands out the first `size` bytes the stream's parser holds as a packet of
// the stream. Returns 0, or AVERROR_ENOMEM with the bytes kept.
int hand_out(AVStream* st, size_t size, AVPacket* pkt)
{
    dts_frame_cutter& cutter = st->parser->cutter;
    if (const int ret = av_new_packet(pkt, static_cast<int>(size)); ret < 0)
        return ret;
    std::memcpy(pkt->data, cutter.data(), size);
    cutter.consume(size);
    pkt->stream_index = st->index;
    return 0;
}

}  // namespace

void stream_parser_close(AVStream* st)
{
    delete st->parser;
    st->parser = nullptr;
}

int av_read_frame(AVFormatContext* s, AVPacket* pkt)
{
    if (s == nullptr || pkt == nullptr)
        return AVERROR_EINVAL;
    for (;;) {
        for (unsigned i = 0; i < s->nb_streams; ++i) {
            AVStream* st = s->streams[i];
            if (st->parser == nullptr)
                continue;
            if (const size_t frame = st->parser->cutter.next_frame(); frame > 0)
                return hand_out(st, frame, pkt);
        }
        AVPacket raw;
        const int ret = av_read_packet(s, &raw);
        if (ret < 0) {
            // The end of the input, or a read that failed: what the parsers
            // hold goes out first, and the next call meets the error again.
            for (unsigned i = 0; i < s->nb_streams; ++i) {
                AVStream* st = s->streams[i];
                if (st->parser != nullptr && st->parser->cutter.size() > 0)
                    return hand_out(st, st->parser->cutter.size(), pkt);
            }
            return ret;
        }
        AVStream* st = raw.stream_index >= 0 && static_cast<unsigned>(raw.stream_index) < s->nb_streams
                           ? s->streams[raw.stream_index]
                           : nullptr;
        if (st == nullptr || !cut_into_frames(st)) {
            *pkt = raw;
            return 0;
        }
        if (st->parser == nullptr)
            st->parser = new (std::nothrow) AVCodecParserContext;
        bool kept = st->parser != nullptr;
        if (kept) {
            try {
                st->parser->cutter.append(raw.data, static_cast<size_t>(raw.size));
            } catch (const std::bad_alloc&) {
                kept = false;
            }
        }
        av_free_packet(&raw);
        if (!kept)
            return AVERROR_ENOMEM;
    }
}
