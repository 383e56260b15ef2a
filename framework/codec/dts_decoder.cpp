// The framework's DTS Coherent Acoustics decoder over libdca.
//
// Input arrives as raw CD sectors, so frames straddle packets and may come in
// any of the four packings (16-bit or 14-bit words, big- or little-endian).
// Bytes are gathered in a pending buffer; a frame is decoded once all of it
// is there, and anything that is not a frame is skipped.
//
// Discs get scratched: once a frame has decoded, its layout (channel
// arrangement, sample rate, frame length and samples) is the stream's. A
// frame whose header says otherwise, or that libdca cannot decode, is
// damaged: it is skipped, and when decoding resyncs at the next good frame
// the frames missing in between, counted from the stream's frame length,
// come out as silence in the stream's layout.
#include "framework/codec/dts_decoder.h"
#include "framework/codec/dts_channel_map.h"
#include "framework/codec/dts_pcm16.h"
#include "framework/codec/dts_sync.h"
#include "framework/framework_host.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

extern "C" {
#include <dca.h>
}

namespace {

// Largest frame libdca can announce: 16,384 bytes of 16-bit words, which
// take 18,724 bytes once packed into 14-bit words.
constexpr size_t kMaxFrameBytes = 16384 * 8 / 14 * 2;
// dca_syncinfo reads the header from at most four 32-bit words.
constexpr size_t kHeaderBytes = 16;
// libdca has no notion of the frame's end: a damaged frame can make it read
// on past it. The most a frame's fields can take is 16 blocks of at most
// about 7 KiB each (five channels, 32 subbands, 28-bit samples, the side
// information), a little more in the 14-bit packing; the frame copy is
// followed by this much zeroed slack so every such read stays in our memory.
constexpr size_t kReadSlack = 256 * 1024;
// Input is taken into the pending buffer in steps of this size.
constexpr size_t kInputStep = 64 * 1024;
// While the caller's output buffer is full, input is held back up to this
// much; beyond it the oldest bytes are dropped.
constexpr size_t kMaxPendingBytes = 4 * 1024 * 1024;
constexpr int kSamplesPerBlock = kDtsBlockSamples;
static_assert(std::is_same_v<sample_t, float>, "libdca's float build");

// The layout of the stream's frames, taken from its first decoded frame.
struct dts_stream_layout {
    int arrangement;       // dca_syncinfo's flags: channel arrangement and LFE
    int sample_rate;
    size_t frame_length;   // bytes of a frame in the stream
    size_t frame_samples;  // sample frames of a frame
    int channels;
    uint64_t layout;
};

struct dts_decoder_context {
    dca_state_t* state;
    uint8_t* frame;        // kMaxFrameBytes + kReadSlack, zero outside a decode
    uint8_t* pending;      // stream bytes not yet decoded or skipped
    size_t pending_start;
    size_t pending_end;
    size_t pending_capacity;
    uint64_t pending_offset;  // stream offset of pending[0]
    bool established;         // a frame has decoded: stream holds the layout
    dts_stream_layout stream;
    uint64_t next_frame;      // stream offset after the last frame decoded or concealed
    host_dts_report report;
};

enum class frame_result { decoded, no_room, refused };

// Whether a frame header describes a frame of the stream.
bool dts_fits_stream(const dts_stream_layout& stream, int flags, int sample_rate, size_t length)
{
    return (flags & (DCA_CHANNEL_MASK | DCA_LFE)) == stream.arrangement && length == stream.frame_length &&
           (stream.sample_rate == 0 || sample_rate == stream.sample_rate);
}

size_t dts_frame_bytes(const dts_stream_layout& stream)
{
    return stream.frame_samples * static_cast<size_t>(stream.channels) * sizeof(int16_t);
}

// Whole frames of the stream missing before the frame at stream offset `at`:
// the bytes since the last frame, in frame lengths, rounded.
size_t dts_frames_lost(const dts_decoder_context& s, uint64_t at)
{
    if (!s.established || s.next_frame == 0 || at <= s.next_frame)
        return 0;
    const uint64_t gap = at - s.next_frame;
    return static_cast<size_t>((gap + s.stream.frame_length / 2) / s.stream.frame_length);
}

// Decodes the frame of `length` bytes at `data` into `out` if its samples
// fit into `room` bytes.
frame_result dts_decode_one(AVCodecContext* ctx, const uint8_t* data, size_t length, int header_flags,
                            int16_t* out, size_t room, size_t* written)
{
    auto* s = static_cast<dts_decoder_context*>(ctx->priv_data);
    std::memcpy(s->frame, data, length);

    frame_result result = frame_result::refused;
    // Ask for the stream's own arrangement with its LFE: no downmix.
    int flags = (header_flags & DCA_CHANNEL_MASK) | DCA_LFE;
    level_t level = 1;
    dts_channel_map map;
    if (dca_frame(s->state, s->frame, &flags, &level, 0) == 0 && dts_channel_map_for(flags, &map)) {
        const int blocks = dca_blocks_num(s->state);
        const size_t frame_samples = static_cast<size_t>(blocks) * kSamplesPerBlock;
        const size_t bytes = frame_samples * static_cast<size_t>(map.channels) * sizeof(int16_t);
        if (bytes > room) {
            result = frame_result::no_room;
        } else {
            result = frame_result::decoded;
            for (int b = 0; b < blocks; ++b) {
                if (dca_block(s->state) != 0) {
                    result = frame_result::refused;
                    break;
                }
                dts_block_to_pcm16(dca_samples(s->state), map.source, map.channels,
                                   out + static_cast<size_t>(b) * kSamplesPerBlock * map.channels);
            }
            if (result == frame_result::decoded) {
                *written = bytes;
                if (!s->established) {
                    s->established = true;
                    s->stream = {header_flags & (DCA_CHANNEL_MASK | DCA_LFE), 0, length, frame_samples,
                                 map.channels, map.layout};
                }
                // As the generation-52 "dca": a channel count the stream
                // declares is kept, the output is the frame's own channels.
                if (ctx->channels == 0)
                    ctx->channels = map.channels;
                ctx->channel_layout = map.layout;
                ctx->sample_fmt = SAMPLE_FMT_S16;
                ctx->frame_size = static_cast<int>(frame_samples);
            }
        }
    }
    std::memset(s->frame, 0, length);
    return result;
}

// Offset of the first possible sync word among the first `count` offsets of
// `p`, or `count` if there is none.
size_t find_sync_candidate(const uint8_t* p, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (dts_sync_word_at(p + i) != dts_packing_of_sync::none)
            return i;
    }
    return count;
}

// A frame found in the pending bytes, with what its header says.
struct pending_frame {
    const uint8_t* data = nullptr;
    size_t length = 0;
    int flags = 0;
    int sample_rate = 0;
    int bit_rate = 0;
};

// Finds the next whole frame of the stream in the pending bytes, skipping
// bytes that start none. False when the pending bytes hold no whole frame
// (yet): the rest of a frame may still be to come.
bool dts_find_frame(dts_decoder_context& s, pending_frame& frame)
{
    while (s.pending_end - s.pending_start >= kHeaderBytes) {
        const uint8_t* p = s.pending + s.pending_start;
        const size_t avail = s.pending_end - s.pending_start;
        const size_t skip = find_sync_candidate(p, avail - kHeaderBytes + 1);
        s.pending_start += skip;
        if (skip == avail - kHeaderBytes + 1)
            return false;
        p += skip;

        // libdca reads whole aligned words: give it an aligned, padded copy.
        uint32_t header[kHeaderBytes / 4 + 2] = {};
        std::memcpy(header, p, kHeaderBytes);
        int flags = 0, sample_rate = 0, bit_rate = 0, samples = 0;
        const int length = dca_syncinfo(s.state, reinterpret_cast<uint8_t*>(header), &flags, &sample_rate,
                                        &bit_rate, &samples);
        if (length <= 0 || static_cast<size_t>(length) > kMaxFrameBytes) {
            ++s.pending_start;
            continue;
        }
        const auto frame_length = static_cast<size_t>(length);
        if (s.established && !dts_fits_stream(s.stream, flags, sample_rate, frame_length)) {
            ++s.pending_start;  // a damaged header: not a frame of this stream
            continue;
        }
        if (s.pending_end - s.pending_start < frame_length)
            return false;  // the rest of the frame is still to come
        frame = {p, frame_length, flags, sample_rate, bit_rate};
        return true;
    }
    return false;
}

// Frames lost between the last one and the one at stream offset `at`, each
// as silence before it, as many as the output takes now. False when some
// did not fit.
bool dts_conceal_lost(dts_decoder_context& s, uint64_t at, int16_t*& out, size_t& room)
{
    const size_t lost = dts_frames_lost(s, at);
    if (lost == 0)
        return true;
    const size_t frame_bytes = dts_frame_bytes(s.stream);
    const size_t emitted = std::min(lost, room / frame_bytes);
    std::memset(out, 0, emitted * frame_bytes);
    out += emitted * frame_bytes / sizeof(int16_t);
    room -= emitted * frame_bytes;
    if (s.report.frames_concealed == 0 && emitted > 0)
        s.report.first_concealed_sample = s.report.samples_delivered;
    s.report.frames_concealed += static_cast<int64_t>(emitted);
    s.report.samples_delivered += static_cast<int64_t>(emitted * s.stream.frame_samples);
    s.next_frame += emitted * s.stream.frame_length;
    if (emitted < lost)
        return false;
    s.next_frame = at;
    return true;
}

// A frame at stream offset `at` decoded into the output.
void dts_count_decoded(AVCodecContext* ctx, dts_decoder_context& s, const pending_frame& frame, uint64_t at)
{
    if (s.stream.sample_rate == 0)
        s.stream.sample_rate = frame.sample_rate;
    s.next_frame = at + frame.length;
    ++s.report.frames_decoded;
    s.report.samples_delivered += static_cast<int64_t>(s.stream.frame_samples);
    ctx->sample_rate = frame.sample_rate;
    ctx->bit_rate = frame.bit_rate;
}

// Keeps what is left of the pending bytes at the front.
void dts_keep_rest(dts_decoder_context& s)
{
    const size_t left = s.pending_end - s.pending_start;
    if (s.pending_start != 0 && left != 0)
        std::memmove(s.pending, s.pending + s.pending_start, left);
    s.pending_offset += s.pending_start;
    s.pending_start = 0;
    s.pending_end = left;
}

// Decodes the whole frames in the pending buffer into out, as far as they
// fit into *room. Returns false once a frame is held back for lack of room.
bool dts_drain_pending(AVCodecContext* ctx, int16_t*& out, size_t& room)
{
    auto& s = *static_cast<dts_decoder_context*>(ctx->priv_data);
    bool fits = true;
    pending_frame frame;
    while (dts_find_frame(s, frame)) {
        const uint64_t at = s.pending_offset + s.pending_start;
        if (!dts_conceal_lost(s, at, out, room)) {
            fits = false;
            break;
        }
        size_t written = 0;
        const frame_result r = dts_decode_one(ctx, frame.data, frame.length, frame.flags, out, room, &written);
        if (r == frame_result::no_room) {
            fits = false;
            break;
        }
        s.pending_start += frame.length;
        // A frame libdca refuses is skipped whole (its header matches the
        // stream's); the next frame finds it lost.
        if (r == frame_result::refused)
            continue;
        out += written / sizeof(int16_t);
        room -= written;
        dts_count_decoded(ctx, s, frame, at);
    }
    dts_keep_rest(s);
    return fits;
}

// Makes room for `want` more pending bytes, up to kMaxPendingBytes in all
// (dropping the oldest bytes beyond that). Returns the bytes that fit.
size_t dts_reserve_pending(dts_decoder_context* s, size_t want)
{
    if (want > kMaxPendingBytes)
        want = kMaxPendingBytes;
    if (s->pending_end + want > kMaxPendingBytes) {
        const size_t drop = s->pending_end + want - kMaxPendingBytes;
        std::memmove(s->pending, s->pending + drop, s->pending_end - drop);
        s->pending_end -= drop;
        s->pending_offset += drop;
    }
    if (s->pending_end + want > s->pending_capacity) {
        size_t capacity = s->pending_capacity * 2;
        if (capacity < s->pending_end + want)
            capacity = s->pending_end + want;
        if (capacity > kMaxPendingBytes)
            capacity = kMaxPendingBytes;
        if (auto* grown = static_cast<uint8_t*>(std::realloc(s->pending, capacity))) {
            s->pending = grown;
            s->pending_capacity = capacity;
        }
    }
    const size_t free_bytes = s->pending_capacity - s->pending_end;
    return want < free_bytes ? want : free_bytes;
}

// Forgets the bytes held back, as after a seek: they do not continue into
// what comes next.
void dts_decode_flush(AVCodecContext* ctx)
{
    auto* s = static_cast<dts_decoder_context*>(ctx->priv_data);
    if (s) {
        s->pending_offset += s->pending_end;
        s->pending_start = s->pending_end = 0;
        s->next_frame = 0;  // what follows a seek is not counted as lost
    }
}

int dts_decode_close(AVCodecContext* ctx)
{
    auto* s = static_cast<dts_decoder_context*>(ctx->priv_data);
    if (!s)
        return 0;
    if (s->state)
        dca_free(s->state);
    std::free(s->frame);
    std::free(s->pending);
    *s = dts_decoder_context{};
    return 0;
}

int dts_decode_init(AVCodecContext* ctx)
{
    auto* s = static_cast<dts_decoder_context*>(ctx->priv_data);
    *s = dts_decoder_context{};
    s->state = dca_init(0);
    s->frame = static_cast<uint8_t*>(std::calloc(1, kMaxFrameBytes + kReadSlack));
    s->pending_capacity = kInputStep + kMaxFrameBytes;
    s->pending = static_cast<uint8_t*>(std::malloc(s->pending_capacity));
    if (!s->state || !s->frame || !s->pending) {
        dts_decode_close(ctx);
        return AVERROR_ENOMEM;
    }
    ctx->sample_fmt = SAMPLE_FMT_S16;
    return 0;
}

// Consumes the whole packet; writes every whole frame that fits into the
// output and keeps the rest for the next call (a call with no input decodes
// what is held back).
int dts_decode_frame(AVCodecContext* ctx, void* outdata, int* outdata_size, const uint8_t* buf, int buf_size)
{
    auto* s = static_cast<dts_decoder_context*>(ctx->priv_data);
    const size_t capacity = *outdata_size > 0 ? static_cast<size_t>(*outdata_size) : 0;
    *outdata_size = 0;
    if (!s || !s->state || buf_size < 0 || (buf_size > 0 && !buf) || (capacity > 0 && !outdata))
        return AVERROR_EINVAL;

    auto* out = static_cast<int16_t*>(outdata);
    size_t room = capacity;
    size_t offset = 0;
    const auto input = static_cast<size_t>(buf_size);
    bool fits = dts_drain_pending(ctx, out, room);
    while (offset < input) {
        // With the output full, hold back all the rest (at most the newest
        // kMaxPendingBytes of it); else take a step.
        size_t step = input - offset;
        if (fits && step > kInputStep)
            step = kInputStep;
        if (!fits && step > kMaxPendingBytes) {
            offset = input - kMaxPendingBytes;
            step = kMaxPendingBytes;
        }
        const size_t taken = dts_reserve_pending(s, step);
        std::memcpy(s->pending + s->pending_end, buf + offset, taken);
        s->pending_end += taken;
        offset += step;  // what did not fit is dropped
        if (fits)
            fits = dts_drain_pending(ctx, out, room);
    }
    *outdata_size = static_cast<int>(capacity - room);
    return buf_size;
}

}  // namespace

int host_dts_decode_report(const AVCodecContext* ctx, host_dts_report* out)
{
    if (ctx == nullptr || ctx->codec != &host_dts_decoder || ctx->priv_data == nullptr)
        return AVERROR_EINVAL;
    *out = static_cast<const dts_decoder_context*>(ctx->priv_data)->report;
    return 0;
}

AVCodec host_dts_decoder = {
    .name = "dca",
    .type = CODEC_TYPE_AUDIO,
    .id = CODEC_ID_DTS,
    .priv_data_size = sizeof(dts_decoder_context),
    .init = dts_decode_init,
    .encode = nullptr,
    .close = dts_decode_close,
    .decode = dts_decode_frame,
    .capabilities = 0,
    .next = nullptr,
    .flush = dts_decode_flush,
    .supported_framerates = nullptr,
    .pix_fmts = nullptr,
    .long_name = "DTS Coherent Acoustics (libdca)",
    .supported_samplerates = nullptr,
    .sample_fmts = nullptr,
    .channel_layouts = nullptr,
};
