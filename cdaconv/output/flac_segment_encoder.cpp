#include "cdaconv/output/flac_segment_encoder.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <bit>
#include <mutex>

#include "cdaconv/output/flac_frame.h"

// libFLAC exports the switch of its own MD5 but declares it only for its
// tools (include/share/private.h of its source): each segment's encoder
// need not hash what the stream's hash takes once.
extern "C" FLAC_API FLAC__bool FLAC__stream_encoder_set_do_md5(FLAC__StreamEncoder* encoder, FLAC__bool value);

// The MD5 is taken of the samples as they lie in memory, which is the
// little-endian order FLAC's signature is defined over.
static_assert(std::endian::native == std::endian::little);

struct flac_segment {
    uint64_t sequence = 0;
    std::vector<int16_t> samples;
    size_t frames = 0;
    // The encoded frames, numbered for their place in the stream, and the
    // size of each.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> frame_bytes;
    std::string error;  // why it could not be encoded
    flac_segment_encoder* stream = nullptr;
    // The worker it was given to (null: encoded on the caller's thread), and
    // the count of that worker's jobs done once it is encoded.
    flac_segment_encoder::pool_worker* worker = nullptr;
    uint64_t encoded_after = 0;
};

struct flac_segment_encoder::encoder {
    FLAC__StreamEncoder* flac = FLAC__stream_encoder_new();
    std::vector<FLAC__int32> wide;
    ~encoder() { FLAC__stream_encoder_delete(flac); }
};

// A worker of the process's pool: its own encoder, and the segments of every
// stream handed to it in turn, two at most waiting.
struct flac_segment_encoder::pool_worker {
    encoder own;
    handoff<flac_segment*> jobs{[this](flac_segment*& s) { run(*s); }};

    void run(flac_segment& s)
    {
        if (own.flac == nullptr)
            s.error = "out of memory";
        else if (!s.stream->stopping_.load(std::memory_order_relaxed))
            s.stream->encode(s, own);
    }
};

namespace {

// The store of segments every stream shares: up to flac_segments_held of
// them are held at once (more where a stream holds none and needs one),
// 16 MiB of stereo samples. While the segments a finished track still
// holds are encoded, the next track's reader takes the ones they free.
constexpr size_t flac_segments_held = 32;
std::mutex flac_store_lock;
std::vector<std::unique_ptr<flac_segment>> flac_free_segments;
size_t flac_segments_made = 0;

// The pool: started as streams ask for workers, kept for the process's
// life (its workers stopped and joined when the process ends). A worker's
// place is filled before the count that shows it grows.
constexpr size_t flac_most_workers = 64;
std::mutex flac_pool_lock;
std::unique_ptr<flac_segment_encoder::pool_worker> flac_pool[flac_most_workers];
std::atomic<size_t> flac_pool_size{0};
std::atomic<size_t> flac_next_worker{0};

// Where the frames of the segment being encoded go.
struct encoding {
    std::vector<uint8_t>& bytes;
    std::vector<uint32_t>& frame_bytes;
    uint32_t next_frame;
    bool malformed = false;
};

FLAC__StreamEncoderWriteStatus take_frame(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t samples, uint32_t, void* data)
{
    auto* to = static_cast<encoding*>(data);
    if (samples == 0)  // the stream's own header and STREAMINFO
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    const size_t before = to->bytes.size();
    if (!flac_frame_renumber(buffer, bytes, to->next_frame, to->bytes)) {
        to->malformed = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    to->frame_bytes.push_back(static_cast<uint32_t>(to->bytes.size() - before));
    ++to->next_frame;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

}  // namespace

bool flac_segment_encoder::encoded(const flac_segment& s, bool wait)
{
    if (s.worker == nullptr)
        return true;
    if (wait)
        s.worker->jobs.wait_done(s.encoded_after);
    return s.worker->jobs.done_count() >= s.encoded_after;
}

bool flac_segment_encoder::hashed(const flac_segment& s, bool wait)
{
    if (wait)
        hashing_->wait_done(s.sequence + 1);
    return hashing_->done_count() > s.sequence;
}

flac_segment_encoder::flac_segment_encoder(int channels, int sample_rate, unsigned workers, uint32_t segment_blocks,
                                           uint64_t seek_spacing, sink out)
    : channels_(channels),
      sample_rate_(sample_rate),
      workers_(std::max(1u, workers)),
      segment_frames_(std::max(1u, segment_blocks) * flac_block_frames),
      seek_spacing_(seek_spacing),
      out_(std::move(out))
{
}

flac_segment_encoder::~flac_segment_encoder()
{
    stop();
}

// The segments not yet encoded are skipped, those being encoded and hashed
// waited for; all go back to the store, where another stream's reader may
// be waiting for them.
void flac_segment_encoder::stop()
{
    stopping_ = true;
    for (const std::unique_ptr<flac_segment>& s : in_flight_)
        encoded(*s, true);
    hashing_.reset();
    std::lock_guard lock(flac_store_lock);
    for (std::unique_ptr<flac_segment>& s : in_flight_)
        flac_free_segments.push_back(std::move(s));
    first_ += in_flight_.size();
    in_flight_.clear();
}

bool flac_segment_encoder::start(std::string& error)
{
    if (workers_ < 2) {
        inline_encoder_ = std::make_unique<encoder>();
        if (inline_encoder_->flac == nullptr) {
            error = "out of memory";
            return false;
        }
        hashing_ =
            std::make_unique<handoff<flac_segment*, flac_hash_slots>>([this](flac_segment*& s) { hash(*s); }, false);
        return true;
    }
    {
        // Fewer workers than asked for still encode everything.
        std::lock_guard lock(flac_pool_lock);
        for (size_t n = flac_pool_size; n < std::min<size_t>(workers_, flac_most_workers); ++n) {
            auto worker = std::make_unique<pool_worker>();
            if (!worker->jobs.threaded())
                break;
            flac_pool[n] = std::move(worker);
            flac_pool_size.store(n + 1, std::memory_order_release);
        }
    }
    hashing_ = std::make_unique<handoff<flac_segment*, flac_hash_slots>>([this](flac_segment*& s) {
        if (!stopping_.load(std::memory_order_relaxed))
            hash(*s);
    });
    if (flac_pool_size.load(std::memory_order_acquire) == 0 || !hashing_->threaded()) {
        error = "cannot start the encoders: no thread to be had";
        return false;
    }
    return true;
}

bool flac_segment_encoder::write(const int16_t* samples, size_t frames, std::string& error)
{
    const size_t channels = static_cast<size_t>(channels_);
    while (frames > 0) {
        if (!filling_ && !acquire(error))
            return false;
        flac_segment& s = slot(submitted_);
        const size_t take = std::min<size_t>(frames, segment_frames_ - s.frames);
        std::copy(samples, samples + take * channels, s.samples.begin() + static_cast<ptrdiff_t>(s.frames * channels));
        s.frames += take;
        samples += take * channels;
        frames -= take;
        if (s.frames == segment_frames_)
            submit();
    }
    return hand_on_ready(false, error);
}

bool flac_segment_encoder::finish(std::string& error)
{
    if (filling_ && slot(submitted_).frames > 0)
        submit();
    const bool handed = hand_on_ready(true, error);
    stop();
    if (!handed)
        return false;
    if (!md5_.digest(summary_.md5)) {
        error = "cannot compute the MD5 of the samples";
        return false;
    }
    return true;
}

// Makes a segment of the store the one being filled, the next in sequence:
// one freed, or a new one while the store holds fewer than its number or
// this stream holds none; else the oldest of this stream's is waited for.
bool flac_segment_encoder::acquire(std::string& error)
{
    const size_t most = inline_encoder_ ? 1 : std::max<size_t>(flac_segments_held, workers_ + 2);
    std::unique_ptr<flac_segment> taken;
    for (;;) {
        if (failed_) {
            error = error_;
            return false;
        }
        {
            std::lock_guard lock(flac_store_lock);
            if (!flac_free_segments.empty()) {
                taken = std::move(flac_free_segments.back());
                flac_free_segments.pop_back();
            } else if (flac_segments_made < most || in_flight_.empty()) {
                taken = std::make_unique<flac_segment>();
                ++flac_segments_made;
            }
        }
        if (taken)
            break;
        if (!hand_on_oldest(error))
            return false;
    }
    flac_segment& s = *taken;
    s.sequence = submitted_;
    s.frames = 0;
    s.error.clear();
    s.stream = this;
    s.worker = nullptr;
    s.samples.resize(size_t(segment_frames_) * static_cast<size_t>(channels_));
    in_flight_.push_back(std::move(taken));
    filling_ = true;
    return true;
}

// Gives the segment just filled to a worker and the hash; without workers,
// encodes and hashes it here.
void flac_segment_encoder::submit()
{
    filling_ = false;
    flac_segment& s = slot(submitted_++);
    hashing_->give(&s);
    if (inline_encoder_) {
        encode(s, *inline_encoder_);
        return;
    }
    // The worker with the fewest segments waiting, looked for from the one
    // after the last chosen, so that a worker slowed down (the processor
    // taken by another program) is given less.
    const size_t pool = std::min<size_t>(workers_, flac_pool_size.load(std::memory_order_acquire));
    const size_t from = flac_next_worker.fetch_add(1, std::memory_order_relaxed);
    pool_worker* chosen = nullptr;
    uint64_t fewest = UINT64_MAX;
    for (size_t i = 0; i < pool && fewest > 0; ++i) {
        pool_worker* w = flac_pool[(from + i) % pool].get();
        if (const uint64_t pending = w->jobs.pending_count(); pending < fewest) {
            fewest = pending;
            chosen = w;
        }
    }
    pool_worker& worker = *chosen;
    s.worker = &worker;
    // Set before the job can be done: the worker reads the segment only.
    s.encoded_after = worker.jobs.give(&s) + 1;
}

// Hands on the oldest segment held, waiting for it to be encoded and hashed.
bool flac_segment_encoder::hand_on_oldest(std::string& error)
{
    if (first_ == submitted_)
        return true;
    encoded(slot(first_), true);
    hashed(slot(first_), true);
    return hand_on_ready(false, error);
}

// Hands on the encoded and hashed segments that are next in order: all of
// them when `wait_for_all`, waiting for the encoders and the hash, else
// those ready; each goes back to the store.
bool flac_segment_encoder::hand_on_ready(bool wait_for_all, std::string& error)
{
    while (!failed_ && first_ < submitted_) {
        flac_segment& s = slot(first_);
        if (!encoded(s, wait_for_all) || !hashed(s, wait_for_all))
            break;
        std::string why;
        if (s.error.empty() ? !hand_on(s, why) : (why = s.error, true)) {
            failed_ = true;
            error_ = why;
            break;
        }
        std::lock_guard lock(flac_store_lock);
        flac_free_segments.push_back(std::move(in_flight_.front()));
        in_flight_.pop_front();
        ++first_;
    }
    if (failed_) {
        error = error_;
        return false;
    }
    return true;
}

// Writes a segment's frames and notes what the metadata needs of them.
bool flac_segment_encoder::hand_on(flac_segment& s, std::string& error)
{
    const uint64_t first = s.sequence * segment_frames_;
    uint64_t sample = first, offset = stream_bytes_;
    for (const uint32_t size : s.frame_bytes) {
        const uint32_t samples = static_cast<uint32_t>(std::min<uint64_t>(flac_block_frames, first + s.frames - sample));
        // The seek points that fall in this frame: the frame's first
        // sample, once.
        if (next_seek_target_ < sample + samples) {
            summary_.seek_points.push_back({sample, offset, samples});
            while (next_seek_target_ < sample + samples)
                next_seek_target_ += seek_spacing_;
        }
        summary_.min_frame_bytes = summary_.min_frame_bytes == 0 ? size : std::min(summary_.min_frame_bytes, size);
        summary_.max_frame_bytes = std::max(summary_.max_frame_bytes, size);
        sample += samples;
        offset += size;
    }
    if (sample != first + s.frames) {
        error = "the encoder lost samples";
        return false;
    }
    summary_.total_samples = sample;
    stream_bytes_ = offset;
    return out_(s.bytes.data(), s.bytes.size(), error);
}

void flac_segment_encoder::encode(flac_segment& s, encoder& with)
{
    // Room for the frames at their largest (verbatim samples and headers),
    // so they are never moved; only the pages used become resident.
    const size_t raw_bytes = s.frames * static_cast<size_t>(channels_) * sizeof(int16_t);
    s.bytes.clear();
    s.bytes.reserve(raw_bytes + raw_bytes / 16 + 4096);
    s.frame_bytes.clear();
    const uint32_t blocks_before = static_cast<uint32_t>(s.sequence * (segment_frames_ / flac_block_frames));
    encoding to{s.bytes, s.frame_bytes, blocks_before};
    FLAC__StreamEncoder* flac = with.flac;
    bool ok = FLAC__stream_encoder_set_channels(flac, static_cast<uint32_t>(channels_)) &&
              FLAC__stream_encoder_set_bits_per_sample(flac, 16) &&
              FLAC__stream_encoder_set_sample_rate(flac, static_cast<uint32_t>(sample_rate_)) &&
              FLAC__stream_encoder_set_compression_level(flac, 5) &&
              FLAC__stream_encoder_set_blocksize(flac, flac_block_frames) &&
              FLAC__stream_encoder_set_do_md5(flac, false);
    ok = ok && FLAC__stream_encoder_init_stream(flac, take_frame, nullptr, nullptr, nullptr, &to) ==
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // libFLAC takes samples as 32-bit integers: a block's worth at a time.
    const size_t channels = static_cast<size_t>(channels_);
    with.wide.resize(flac_block_frames * channels);
    for (size_t at = 0; ok && at < s.frames; at += flac_block_frames) {
        const size_t frames = std::min<size_t>(flac_block_frames, s.frames - at);
        const int16_t* from = s.samples.data() + at * channels;
        std::copy(from, from + frames * channels, with.wide.begin());
        ok = FLAC__stream_encoder_process_interleaved(flac, with.wide.data(), static_cast<uint32_t>(frames));
    }
    const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(flac);
    ok = FLAC__stream_encoder_finish(flac) && ok;
    if (!ok)
        s.error = to.malformed ? "the encoder wrote a frame that cannot be renumbered"
                               : FLAC__StreamEncoderStateString[state];
}

void flac_segment_encoder::hash(const flac_segment& s)
{
    md5_.add(reinterpret_cast<const uint8_t*>(s.samples.data()),
             s.frames * static_cast<size_t>(channels_) * sizeof(int16_t));
}
