// The "CDA" input format. The track file itself is never read: its path names
// the drive and the track, whose sectors a cd_track_reader streams straight
// into the framework's packets, four sectors (9,408 bytes) at a time.
#include "demux/cda_demuxer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "cdrom/cd_track_reader.h"
#include "demux/cda_detect_dts.h"

namespace {

// priv_data_size: av_open_input_stream allocates this many zero-filled bytes
// for each opened file before read_header and frees them after read_close;
// with 0 it would leave priv_data null. The context needs one pointer (4
// bytes on win32, 8 on 64-bit Linux); 16 holds it on both and is the size
// this format's descriptor has always declared.
constexpr int cda_context_size = 16;
static_assert(sizeof(cda_context) <= cda_context_size);

constexpr int probe_min_size = 44;
constexpr int packet_sectors = 4;
constexpr int packet_size = packet_sectors * static_cast<int>(cd_sector_bytes);  // 9,408

cda_context* context_of(AVFormatContext* s)
{
    return static_cast<cda_context*>(s->priv_data);
}

void cda_destroy_reader(cda_context* ctx)
{
    delete ctx->reader;
    ctx->reader = nullptr;
}

// Puts a new reader on `path` into the context. Returns 0, AVERROR_ENOMEM
// when none can be allocated, AVERROR_EIO when it cannot serve the track
// (the reader is then destroyed again).
int cda_open_reader(cda_context* ctx, const char* path)
{
    ctx->reader = new (std::nothrow) cd_track_reader();
    if (ctx->reader == nullptr)
        return AVERROR_ENOMEM;
    if (ctx->reader->open_track(path) != cd_toc_status::ok) {
        cda_destroy_reader(ctx);
        return AVERROR_EIO;
    }
    return 0;
}

int cda_probe(AVProbeData* p)
{
    if (p->buf_size < probe_min_size)
        return 0;
    // Every track file is a RIFF file of form type "CDDA"; a WAV, AVI or
    // Video CD (CDXA) file is not one.
    const bool track_file = std::memcmp(p->buf, "RIFF", 4) == 0 && std::memcmp(p->buf + 8, "CDDA", 4) == 0;
    return track_file ? AVPROBE_SCORE_MAX : 0;
}

int cda_read_header(AVFormatContext* s, AVFormatParameters*)
{
    cda_context* ctx = context_of(s);
    int ret;

    // pb, the framework's byte stream on the track file, is never read: the
    // sectors come from the drive. av_open_input_file rewinds it after its
    // probe reads, so in generation 52 this seek moves nothing; it makes
    // sure the position the framework records right after read_header as the
    // file's data_offset (url_ftell) is 0, whatever a converter did to the
    // stream before the open.
    url_fseek(s->pb, 0, SEEK_SET);

    // A reader of its own for the DTS scan, so the streaming reader starts
    // afresh at the track's first sector.
    if ((ret = cda_open_reader(ctx, s->filename)) < 0)
        return ret;
    int dts_channels = 2;
    const bool dts = cda_detect_dts(*ctx->reader, &dts_channels);
    url_fseek(s->pb, 0, SEEK_SET);  // the scan read the drive, not pb: again nothing moves
    cda_destroy_reader(ctx);

    if ((ret = cda_open_reader(ctx, s->filename)) < 0)
        return ret;

    AVStream* st = av_new_stream(s, static_cast<int>(s->nb_streams));
    if (st == nullptr) {
        // The framework calls no read_close after a failed open.
        cda_destroy_reader(ctx);
        return AVERROR_ENOMEM;
    }
    const int64_t duration = int64_t(ctx->reader->duration_seconds()) * AV_TIME_BASE;

    // Every time of the stream counts microseconds: its duration, its
    // current timestamp and the seek target. The framework reads them in the
    // stream's time base (1/90,000 with 33 bits when a format sets none).
    st->time_base = {1, static_cast<int>(AV_TIME_BASE)};
    st->pts_wrap_bits = 64;

    AVCodecContext* codec = st->codec;
    codec->codec_type = CODEC_TYPE_AUDIO;
    codec->codec_id = dts ? CODEC_ID_DTS : CODEC_ID_CDA;
    std::memcpy(codec->codec_name, "CDA", 3);
    // The framework's DTS decoder keeps a channel count it is given (it sets
    // one only where it finds none): a DTS stream is declared with the
    // channels its frames carry.
    codec->channels = dts ? dts_channels : 2;
    codec->sample_rate = static_cast<int>(cd_sample_rate);
    // The DTS decoder takes one frame a call: the framework's parser cuts the
    // sectors' bytes at the frames before they reach it.
    if (dts)
        st->need_parsing = AVSTREAM_PARSE_FULL;
    st->id = 1;
    st->start_time = 0;
    st->duration = duration;
    s->duration = duration;
    return 0;
}

int cda_read_packet(AVFormatContext* s, AVPacket* pkt)
{
    if (av_new_packet(pkt, packet_size) < 0)
        return AVERROR_EIO;
    // The last packet of a track may hold fewer than four sectors. A drive
    // that refused the raw read gives read_failed, all ones: as an int that
    // is -1 (the conversion is modular), which av_read_frame passes on as
    // the read's error; it is not -5, so a converter that tells the two
    // apart (cdaconv does) sees a bad read, not the end of the track.
    const uint32_t got = context_of(s)->reader->read_sectors(pkt->data, packet_size);
    pkt->stream_index = 0;
    pkt->size = static_cast<int>(got);
    const int result = got != 0 ? static_cast<int>(got) : AVERROR_EIO;
    // A generation-52 framework frees no packet of a failed read (nor does
    // the stand-in): the end of the track and a refused read give the
    // payload back through its own destructor.
    if (result < 0 && pkt->destruct != nullptr)
        pkt->destruct(pkt);
    return result;
}

int cda_read_close(AVFormatContext* s)
{
    cda_destroy_reader(context_of(s));
    return 0;
}

// Reading resumes at the whole second of `timestamp` (75 sectors a second,
// the fraction dropped toward zero); the stream is stamped with the exact
// time. The position is worked out in 64-bit sectors, so any time before
// the disc's first sector or past the track's last, of any track a table of
// contents can describe, ends the stream at the next read.
// A reader that released its drive at the end of the track opens it again;
// when the drive does not open, the seek fails with AVERROR_EIO and changes
// nothing, and the next seek tries again.
int cda_read_seek(AVFormatContext* s, int, int64_t timestamp, int)
{
    cd_track_reader* reader = context_of(s)->reader;
    if (!reader->reopen_drive())
        return AVERROR_EIO;
    // |seconds| < 9.3e12, so seconds x 75 fits 64 bits.
    const int64_t seconds = timestamp / AV_TIME_BASE;
    const int64_t sector = int64_t(reader->first_sector) + seconds * int64_t(cd_sectors_per_second);
    const int64_t past_end = int64_t(reader->last_sector) + 1;
    reader->next_sector = static_cast<uint32_t>(sector < 0 || sector > past_end ? past_end : sector);
    s->streams[0]->cur_dts = timestamp;
    return 0;
}

int64_t cda_read_timestamp(AVFormatContext*, int, int64_t*, int64_t)
{
    return AV_NOPTS_VALUE;
}

}  // namespace

constinit AVInputFormat cda_demuxer = {
    .name = "CDA",
    .long_name = "CDA format",
    .priv_data_size = cda_context_size,
    .read_probe = cda_probe,
    .read_header = cda_read_header,
    .read_packet = cda_read_packet,
    .read_close = cda_read_close,
    .read_seek = cda_read_seek,
    .read_timestamp = cda_read_timestamp,
    .flags = 0,
    .extensions = nullptr,
    .value = 0,
    .read_play = nullptr,
    .read_pause = nullptr,
    .codec_tag = nullptr,
    .read_seek2 = nullptr,
    .metadata_conv = nullptr,
    .next = nullptr,
};
