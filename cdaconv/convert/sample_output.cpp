#include "cdaconv/convert/sample_output.h"

#include <algorithm>
#include <cmath>

#include "cdaconv/convert/block_storage.h"

bool sample_sink::put(const AVCodecContext* context, const int16_t* samples, size_t frames, std::string& error)
{
    if (!target_.is_open() && !open(context, error))
        return false;
    const size_t channels = static_cast<size_t>(format_.channels);
    const size_t skip = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(frames)));
    skip_ -= static_cast<int64_t>(skip);
    samples += skip * channels;
    frames -= skip;
    if (limit_ >= 0)
        frames = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(frames), limit_ - written_));
    if (frames == 0)
        return true;
    if (deemphasis_) {
        std::vector<int16_t>& filtered = filtered_[filtering_];
        filtering_ ^= 1;
        filtered.assign(samples, samples + frames * channels);
        deemphasis_->apply(filtered.data(), frames);
        samples = filtered.data();
    }
    std::string detail;
    if (!target_.write(samples, frames, detail)) {
        error = target_.path() + ": output not writable: " + detail;
        return false;
    }
    written_ += static_cast<int64_t>(frames);
    if (written_sums_ != nullptr)
        written_sums_->add(reinterpret_cast<const uint8_t*>(samples), frames * channels * sizeof(int16_t));
    return true;
}

bool sample_sink::open(const AVCodecContext* context, std::string& error)
{
    if (context->channels < 1 || context->sample_rate < 1) {
        error = "the decoder gave no audio format";
        return false;
    }
    format_.channels = context->channels;
    format_.sample_rate = context->sample_rate;
    format_.channel_layout = context->channel_layout;
    if (request_.copy)
        format_ = audio_format{};  // raw CD-DA: 44.1 kHz stereo 16-bit
    // The emphasis is of the disc's PCM; a DTS track's decoder gives its own.
    const disc_track* track = request_.disc != nullptr ? request_.disc->track(request_.track.number) : nullptr;
    if (request_.deemphasis && !request_.copy && track != nullptr && track->pre_emphasis &&
        context->codec_id != CODEC_ID_DTS && format_.sample_rate == 44100)
        deemphasis_.emplace(format_.channels);
    const double rate = format_.sample_rate;
    if (request_.start)
        skip_ = std::llround((*request_.start - static_cast<double>(seeked_seconds_)) * rate);
    if (request_.length)
        limit_ = std::llround(*request_.length * rate);
    std::string detail;
    if (!target_.open(format_, detail)) {
        error = target_.path() + ": output not writable: " + detail;
        return false;
    }
    return true;
}

// A 44-byte header gives a start of 22 samples. The extra half page of samples, 4096 bytes, covers
// any such start, so an empty block has room for a decode call.
sample_block::sample_block(bool batch, size_t data_offset)
    : batch_(batch),
      start_(static_cast<size_t>(data_offset % page) / sizeof(int16_t)),
      capacity_((batch ? block_samples : 0) + room + page / 2)
{
    for (int16_t*& storage : storage_)
        storage = block_storage_take(capacity_);
}

sample_block::~sample_block()
{
    for (int16_t* storage : storage_)
        block_storage_give(storage, capacity_);
}

bool sample_block::flush(sample_sink& sink, const AVCodecContext* context, std::string& error, bool last)
{
    const size_t channels = static_cast<size_t>(std::max(1, context->channels));
    const size_t frame_bytes = channels * sizeof(int16_t);
    size_t frames = used_ / channels;
    const size_t phase = start_ * sizeof(int16_t);
    if (batch_ && !last && page % frame_bytes == 0 && phase % frame_bytes == 0) {
        const size_t bytes = (phase + frames * frame_bytes) / page * page - phase;
        if (phase + frames * frame_bytes >= page)
            frames = bytes / frame_bytes;
    }
    const int16_t* samples = storage_[filling_] + start_;
    if (frames > 0) {
        if (sums_ != nullptr)
            sums_->add_in_place(reinterpret_cast<const uint8_t*>(samples), frames * frame_bytes);
        if (!sink.put(context, samples, frames, error))
            return false;
    }
    // Both the output and the sums are done with the other block now: each
    // took this one only once the other was through.
    const size_t kept = used_ - frames * channels;
    const size_t written_end = (phase + frames * frame_bytes) % page;
    start_ = written_end / sizeof(int16_t);
    if (frames > 0) {
        filling_ ^= 1;
        std::copy_n(samples + frames * channels, kept, storage_[filling_] + start_);
    }
    used_ = kept;
    return true;
}
