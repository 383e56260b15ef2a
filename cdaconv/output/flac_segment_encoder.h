// One FLAC stream encoded on every processor. The caller's samples are cut
// into segments of whole blocks; each segment is encoded by a libFLAC
// encoder of its own on the process's pool of worker threads (started as the
// first streams ask for them, kept for the process's life, shared by every
// stream; each worker takes its segments through a hand-off, cdaconv/os/
// handoff.h), its frames renumbered for their place in the stream, and the
// segments are handed on in order, so the frames come out as one encoder
// would have written them. The MD5 of the samples is computed once, in
// order, on a thread of its own, handed the segments the same way. The
// segments come from a store all encoders of the process share, which holds
// a fixed number at most, whatever the streams' lengths: while one track's
// file is completed, the next track's reading takes the segments it frees.
#pragma once

#include <FLAC/format.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cdaconv/os/handoff.h"
#include "cdaconv/output/md5.h"

// Samples in a block: compression level 5's block size.
inline constexpr uint32_t flac_block_frames = 4096;

// The blocks of a segment: 32, 3 s of CD audio, half a megabyte. Long
// enough that an encoder's start costs nothing beside its work, short enough
// that a track's last segment keeps the next track waiting only briefly and
// that the segments held stay few megabytes.
inline constexpr uint32_t flac_segment_blocks = 32;

// What the stream's metadata says of its frames once they are all written.
struct flac_stream_summary {
    uint64_t total_samples = 0;
    uint32_t min_frame_bytes = 0;  // 0 when there is no frame
    uint32_t max_frame_bytes = 0;
    uint8_t md5[16] = {};
    // The frame that holds every `seek_spacing`th sample, from the first
    // frame's first byte.
    std::vector<FLAC__StreamMetadata_SeekPoint> seek_points;
};

struct flac_segment;

// The segments the hash of a stream may have been given and not hashed.
inline constexpr size_t flac_hash_slots = 16;

class flac_segment_encoder {
public:
    // Takes the encoded bytes in order, on the thread that calls write and
    // finish; false with the reason when they cannot be written.
    using sink = std::function<bool(const uint8_t* bytes, size_t size, std::string& error)>;

    // `workers` encoders (one: everything on the caller's thread), segments
    // of `segment_blocks` blocks.
    flac_segment_encoder(int channels, int sample_rate, unsigned workers, uint32_t segment_blocks,
                         uint64_t seek_spacing, sink out);
    ~flac_segment_encoder();
    flac_segment_encoder(const flac_segment_encoder&) = delete;
    flac_segment_encoder& operator=(const flac_segment_encoder&) = delete;

    // Starts the threads; false with the reason.
    bool start(std::string& error);
    // Takes `frames` frames of interleaved native 16-bit samples.
    bool write(const int16_t* samples, size_t frames, std::string& error);
    // Encodes and hands on what is left, then stops the threads.
    bool finish(std::string& error);
    const flac_stream_summary& summary() const { return summary_; }

    // A worker of the process's pool (flac_segment_encoder.cpp).
    struct pool_worker;

private:
    struct encoder;

    flac_segment& slot(uint64_t sequence) { return *in_flight_[static_cast<size_t>(sequence - first_)]; }
    bool acquire(std::string& error);
    void submit();
    // Whether a segment is encoded, or hashed; with `wait`, once it is.
    static bool encoded(const flac_segment& s, bool wait);
    bool hashed(const flac_segment& s, bool wait);
    bool hand_on_oldest(std::string& error);
    bool hand_on_ready(bool wait_for_all, std::string& error);
    bool hand_on(flac_segment& s, std::string& error);
    void encode(flac_segment& s, encoder& with);
    void hash(const flac_segment& s);
    void stop();

    const int channels_;
    const int sample_rate_;
    const unsigned workers_;
    const uint32_t segment_frames_;
    const uint64_t seek_spacing_;
    sink out_;

    std::unique_ptr<encoder> inline_encoder_;
    md5_sum md5_;
    flac_stream_summary summary_;
    uint64_t stream_bytes_ = 0;  // written since the first frame
    uint64_t next_seek_target_ = 0;

    // The segments held, from sequence number first_ on: those filled (and
    // the one being filled), given to the workers and the hash, not yet
    // handed on.
    std::deque<std::unique_ptr<flac_segment>> in_flight_;
    uint64_t first_ = 0;
    uint64_t submitted_ = 0;
    bool filling_ = false;
    // Set when the stream stops: its segments not yet encoded are skipped.
    std::atomic<bool> stopping_{false};
    bool failed_ = false;
    std::string error_;
    // The MD5 of the samples, a segment at a time in order. Its thread may
    // fall behind by many segments (the store bounds them) without holding
    // up the caller, as a processor taken by another program makes it.
    std::unique_ptr<handoff<flac_segment*, flac_hash_slots>> hashing_;
};
