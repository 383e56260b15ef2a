// The road of decoded samples from the decoder to the output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/checksum/checksum_thread.h"
#include "cdaconv/convert/convert.h"
#include "cdaconv/convert/deemphasis.h"
#include "cdaconv/output/output.h"
#include "framework/framework_host.h"

// Samples on their way to the output: drops the part of -ss that the seek
// the seek could not skip, stops at -t, opens the output with the first
// samples (when the decoder has told their format).
class sample_sink {
public:
    // `written`, when given, sums the samples as they are written;
    // `seeked_seconds` are the whole seconds of -ss that a seek skipped.
    sample_sink(const track_request& request, output_target& target, track_checksums* written,
                int64_t seeked_seconds)
        : request_(request), target_(target), written_sums_(written), seeked_seconds_(seeked_seconds)
    {
    }

    // Returns false with a message when the output fails.
    bool put(const AVCodecContext* context, const int16_t* samples, size_t frames, std::string& error);

    bool full() const { return limit_ >= 0 && written_ >= limit_; }
    int64_t frames_written() const { return written_; }
    const audio_format& format() const { return format_; }
    // Whether the samples written were de-emphasised (--deemphasis, a PCM
    // track recorded with pre-emphasis).
    bool deemphasised() const { return deemphasis_.has_value(); }

    bool open(const AVCodecContext* context, std::string& error);

private:
    const track_request& request_;
    output_target& target_;
    track_checksums* written_sums_;
    int64_t seeked_seconds_;
    audio_format format_;
    int64_t skip_ = 0;
    int64_t limit_ = -1;
    int64_t written_ = 0;
    std::optional<deemphasis_filter> deemphasis_;
    // De-emphasised samples, in two buffers taken in turn: the output may
    // still be writing the last one.
    std::vector<int16_t> filtered_[2];
    int filtering_ = 0;
};

// Decoded samples gathered into large blocks for the output: the decoder
// writes straight into the free end of one, and the block goes out in one
// write instead of one a packet.
//
// There are two blocks: the output may still be writing the one handed to it
// (write_behind.h) while the decoder fills the other, so each is written
// from where the decoder put the samples, not from a copy.
//
// The kernel copies a write into the page cache much faster when the
// buffer's address and the file offset agree modulo the page size, so the
// blocks keep their samples at the file's page phase: a batch flush writes
// up to a page boundary of the file and carries the rest to the other
// block's start.
class sample_block {
public:
    // Room for one more decode call of the largest output.
    static constexpr size_t room = AVCODEC_MAX_AUDIO_FRAME_SIZE / sizeof(int16_t);

    // `data_offset`: the file offset of the first sample written.
    sample_block(bool batch, size_t data_offset);
    ~sample_block();
    sample_block(const sample_block&) = delete;
    sample_block& operator=(const sample_block&) = delete;

    // The track's checksums summed from the blocks as they go out, when the
    // samples are the track's bytes as read (CD-DA decoded as it is).
    void sum_into(checksum_thread& sums) { sums_ = &sums; }

    int16_t* free_end() { return storage_[filling_] + start_ + used_; }
    bool has_room() const { return capacity_ - start_ - used_ >= room; }
    bool empty() const { return used_ == 0; }
    void append(size_t samples) { used_ += samples; }

    // Hands the samples to the sink as frames of the context's channels and
    // goes on in the other block; a batch flush that is not the last keeps
    // what lies past the file's last whole page. The sink's output must have
    // drained before the blocks are freed.
    bool flush(sample_sink& sink, const AVCodecContext* context, std::string& error, bool last = false);

private:
    static constexpr size_t page = 4096;
    static constexpr size_t block_samples = 256 * 1024;  // 512 KiB

    bool batch_;
    int16_t* storage_[2];
    int filling_ = 0;
    size_t start_;   // samples before the first held one: the file's page phase
    size_t capacity_;
    size_t used_ = 0;
    checksum_thread* sums_ = nullptr;
};
