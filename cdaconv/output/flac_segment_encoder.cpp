#include "cdaconv/output/flac_segment_encoder.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <system_error>

#include "cdaconv/os/os.h"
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
    bool encoded = false;
    std::string error;  // why it could not be encoded
};

struct flac_segment_encoder::encoder {
    FLAC__StreamEncoder* flac = FLAC__stream_encoder_new();
    std::vector<FLAC__int32> wide;
    ~encoder() { FLAC__stream_encoder_delete(flac); }
};

namespace {

// One lock for every encoder of the process, and the store of segments they
// share: up to flac_segments_held of them are held at once (more where one
// encoder's workers need more), 16 MiB of stereo samples. While the
// segments a finished track still holds are hashed, the next track's
// reader takes the ones they free, so the two tracks' hashes run side by
// side for that long.
constexpr size_t flac_segments_held = 32;
std::mutex flac_lock;
// The threads that write and finish streams wait on this one; the workers
// and the hash of each stream on their own.
std::condition_variable flac_callers;
std::vector<std::unique_ptr<flac_segment>> flac_free_segments;
size_t flac_segments_made = 0;

// The segments waiting for a worker, of every stream, in the order given.
struct flac_job {
    flac_segment_encoder* stream;
    flac_segment* segment;
};
std::deque<flac_job> flac_jobs;
std::condition_variable flac_work;

// The workers: stopped and joined when the process ends.
struct flac_pool {
    std::vector<std::thread> threads;
    bool stopping = false;
    ~flac_pool()
    {
        {
            std::lock_guard lock(flac_lock);
            stopping = true;
        }
        flac_work.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
};
flac_pool flac_workers;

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

void flac_segment_encoder::stop()
{
    {
        // Its segments no worker has taken are dropped; those being encoded
        // are waited for.
        std::unique_lock lock(flac_lock);
        stopping_ = true;
        std::erase_if(flac_jobs, [this](const flac_job& job) { return job.stream == this; });
        flac_callers.wait(lock, [this] { return encoding_ == 0; });
    }
    hash_changed_.notify_all();
    if (hash_thread_.joinable())
        hash_thread_.join();
    // What is still held goes back to the store, where another stream's
    // reader may be waiting for it.
    std::lock_guard lock(flac_lock);
    for (std::unique_ptr<flac_segment>& s : in_flight_)
        flac_free_segments.push_back(std::move(s));
    first_ += in_flight_.size();
    in_flight_.clear();
    flac_callers.notify_all();
}

bool flac_segment_encoder::start(std::string& error)
{
    if (workers_ < 2) {
        inline_encoder_ = std::make_unique<encoder>();
        if (inline_encoder_->flac == nullptr) {
            error = "out of memory";
            return false;
        }
        return true;
    }
    try {
        std::lock_guard lock(flac_lock);
        while (flac_workers.threads.size() < workers_)
            flac_workers.threads.push_back(cli_start_worker([] { pool_loop(); }));
    } catch (const std::system_error&) {
        // Fewer workers than asked for still encode everything.
    }
    try {
        if (flac_workers.threads.empty())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        hash_thread_ = cli_start_worker([this] { hash_loop(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start the encoders: ") + e.what();
        return false;
    }
    return true;
}

bool flac_segment_encoder::write(const int16_t* samples, size_t frames, std::string& error)
{
    const size_t channels = static_cast<size_t>(channels_);
    std::unique_lock lock(flac_lock);
    while (frames > 0) {
        if (!filling_ && !acquire(lock, error))
            return false;
        flac_segment& s = slot(submitted_);
        lock.unlock();
        const size_t take = std::min<size_t>(frames, segment_frames_ - s.frames);
        std::copy(samples, samples + take * channels, s.samples.begin() + static_cast<ptrdiff_t>(s.frames * channels));
        s.frames += take;
        samples += take * channels;
        frames -= take;
        lock.lock();
        if (s.frames == segment_frames_)
            submit(lock);
    }
    return hand_on_ready(lock, false, error);
}

bool flac_segment_encoder::finish(std::string& error)
{
    std::unique_lock lock(flac_lock);
    if (filling_ && slot(submitted_).frames > 0)
        submit(lock);
    const bool handed = hand_on_ready(lock, true, error);
    lock.unlock();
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
// one freed or a new one while the store holds fewer than its number.
bool flac_segment_encoder::acquire(std::unique_lock<std::mutex>& lock, std::string& error)
{
    // A segment for each worker, one being filled and one being written.
    const size_t most = inline_encoder_ ? 1 : std::max<size_t>(flac_segments_held, workers_ + 2);
    for (;;) {
        if (failed_) {
            error = error_;
            return false;
        }
        if (!flac_free_segments.empty() || flac_segments_made < most)
            break;
        // Writing the segments that are ready frees their places; else wait
        // for an encoder or a hash to finish one, of this stream or another.
        const uint64_t handed = handed_;
        if (!hand_on_ready(lock, false, error))
            return false;
        if (handed_ == handed)
            flac_callers.wait(lock);
    }
    if (flac_free_segments.empty()) {
        flac_free_segments.push_back(std::make_unique<flac_segment>());
        ++flac_segments_made;
    }
    in_flight_.push_back(std::move(flac_free_segments.back()));
    flac_free_segments.pop_back();
    flac_segment& s = *in_flight_.back();
    s.sequence = submitted_;
    s.frames = 0;
    s.encoded = false;
    s.error.clear();
    s.samples.resize(size_t(segment_frames_) * static_cast<size_t>(channels_));
    filling_ = true;
    return true;
}

// Gives the segments written and hashed back to the store.
void flac_segment_encoder::release_done()
{
    const uint64_t done = std::min(handed_, hashed_);
    bool released = false;
    while (first_ < done) {
        flac_free_segments.push_back(std::move(in_flight_.front()));
        in_flight_.pop_front();
        ++first_;
        released = true;
    }
    if (released)
        flac_callers.notify_all();
}

void flac_segment_encoder::submit(std::unique_lock<std::mutex>& lock)
{
    filling_ = false;
    ++submitted_;
    if (!inline_encoder_) {
        flac_jobs.push_back({this, &slot(submitted_ - 1)});
        flac_work.notify_one();
        hash_changed_.notify_one();
        return;
    }
    flac_segment& s = slot(submitted_ - 1);
    lock.unlock();
    encode(s, *inline_encoder_);
    hash(s);
    lock.lock();
    s.encoded = true;
    ++hashed_;
    release_done();
}

// Hands on the encoded segments that are next in order: all of them when
// `wait_for_all`, waiting for the encoders and the hash, else those ready.
bool flac_segment_encoder::hand_on_ready(std::unique_lock<std::mutex>& lock, bool wait_for_all, std::string& error)
{
    for (;;) {
        if (failed_) {
            error = error_;
            return false;
        }
        if (handed_ < submitted_ && slot(handed_).encoded) {
            flac_segment& s = slot(handed_);
            lock.unlock();
            std::string why;
            const bool ok = s.error.empty() ? hand_on(s, why) : (why = s.error, false);
            lock.lock();
            if (!ok) {
                failed_ = true;
                error_ = why;
                flac_callers.notify_all();
                continue;
            }
            ++handed_;
            release_done();
            continue;
        }
        if (!wait_for_all || (handed_ == submitted_ && hashed_ == submitted_))
            return true;
        flac_callers.wait(lock);
    }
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

void flac_segment_encoder::pool_loop()
{
    encoder own;
    std::unique_lock lock(flac_lock);
    for (;;) {
        flac_work.wait(lock, [] { return flac_workers.stopping || !flac_jobs.empty(); });
        if (flac_workers.stopping)
            return;
        const flac_job job = flac_jobs.front();
        flac_jobs.pop_front();
        ++job.stream->encoding_;
        lock.unlock();
        if (own.flac != nullptr)
            job.stream->encode(*job.segment, own);
        else
            job.segment->error = "out of memory";
        lock.lock();
        job.segment->encoded = true;
        --job.stream->encoding_;
        flac_callers.notify_all();
    }
}

void flac_segment_encoder::hash_loop()
{
    std::unique_lock lock(flac_lock);
    for (;;) {
        hash_changed_.wait(lock, [this] { return stopping_ || hashed_ < submitted_; });
        if (stopping_)
            return;
        const flac_segment& s = slot(hashed_);
        lock.unlock();
        hash(s);
        lock.lock();
        ++hashed_;
        release_done();
        flac_callers.notify_all();
    }
}

