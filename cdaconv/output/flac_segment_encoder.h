// One FLAC stream encoded on every processor. The caller's samples are cut
// into segments of whole blocks; each segment is encoded by a libFLAC
// encoder of its own on a pool of worker threads, its frames renumbered for
// their place in the stream, and the segments are handed on in order, so
// the frames come out as one encoder would have written them. The MD5 of
// the samples is computed once, in order, on a thread of its own. At most a
// fixed number of segments are held at once, whatever the stream's length.
#pragma once

#include <FLAC/format.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

private:
    struct segment;
    struct encoder;

    segment& slot(uint64_t sequence) { return *segments_[static_cast<size_t>(sequence % segments_.size())]; }
    bool acquire(std::unique_lock<std::mutex>& lock, std::string& error);
    void submit(std::unique_lock<std::mutex>& lock);
    bool hand_on_ready(std::unique_lock<std::mutex>& lock, bool wait_for_all, std::string& error);
    bool hand_on(segment& s, std::string& error);
    void encode(segment& s, encoder& with);
    void hash(const segment& s);
    void encode_loop();
    void hash_loop();
    void stop();

    const int channels_;
    const int sample_rate_;
    const unsigned workers_;
    const uint32_t segment_frames_;
    const uint64_t seek_spacing_;
    sink out_;

    std::vector<std::unique_ptr<segment>> segments_;
    std::unique_ptr<encoder> inline_encoder_;
    md5_sum md5_;
    flac_stream_summary summary_;
    uint64_t stream_bytes_ = 0;  // written since the first frame
    uint64_t next_seek_target_ = 0;

    // Under mutex_: segments filled (and being filled), taken by a worker,
    // hashed, handed on.
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t submitted_ = 0;
    bool filling_ = false;
    uint64_t taken_ = 0;
    uint64_t hashed_ = 0;
    uint64_t handed_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    std::vector<std::thread> threads_;
};
