#include "platform/image/cd_image_flac.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

#include "platform/cd_file.h"
#include "platform/cd_geometry.h"

namespace {

// The file a decoder reads, through the platform's file layer (libFLAC's
// own opening takes an ANSI name on Windows), and who takes the samples.
struct flac_source {
    cd_file_handle file = cd_file_closed;
    uint64_t size = 0;
    uint64_t position = 0;
    cd_image_flac* owner = nullptr;
};

flac_source& flac_source_of(void* client)
{
    return *static_cast<flac_source*>(client);
}

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    flac_source& source = flac_source_of(client);
    const size_t count = size_t(std::min<uint64_t>(*bytes, source.size - std::min(source.position, source.size)));
    *bytes = count;
    if (count == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    if (!cd_file_read_at(source.file, source.position, count, buffer))
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    source.position += count;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flac_seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    flac_source& source = flac_source_of(client);
    if (offset > source.size)
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    source.position = offset;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = flac_source_of(client).position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flac_length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
{
    *length = flac_source_of(client).size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flac_eof(const FLAC__StreamDecoder*, void* client)
{
    const flac_source& source = flac_source_of(client);
    return source.position >= source.size;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* client)
{
    flac_source_of(client).owner->take_frame(frame->header.number.sample_number, frame->header.blocksize, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        const auto& info = metadata->data.stream_info;
        flac_source_of(client).owner->take_stream_info(info.total_samples, info.channels, info.bits_per_sample,
                                                       info.sample_rate);
    }
}

// libFLAC refuses to initialise without an error callback. read learns of failure from the decoder
// calls' results and from have_frame_.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

}  // namespace

struct cd_image_flac::decoder {
    FLAC__StreamDecoder* flac = FLAC__stream_decoder_new();
    flac_source source;
    ~decoder()
    {
        if (flac != nullptr)
            FLAC__stream_decoder_delete(flac);
        cd_file_close(source.file);
    }
};

cd_image_flac::cd_image_flac() : decoder_(std::make_unique<decoder>()) {}

// Defined here because unique_ptr can destroy a decoder only where that type is complete.
cd_image_flac::~cd_image_flac() = default;

std::unique_ptr<cd_image_flac> cd_image_flac::open(const std::string& path, const std::string& name,
                                                   std::string* error)
{
    std::unique_ptr<cd_image_flac> flac(new cd_image_flac);
    FLAC__StreamDecoder* d = flac->decoder_->flac;
    flac_source& source = flac->decoder_->source;
    source.owner = flac.get();
    source.file = cd_file_open(path, nullptr);
    if (d == nullptr || source.file == cd_file_closed || !cd_file_regular_size(source.file, &source.size) ||
        FLAC__stream_decoder_init_stream(d, flac_read, flac_seek, flac_tell, flac_length, flac_eof, flac_write,
                                         flac_metadata, flac_error, &source) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(d)) {
        *error = name + ": not a FLAC file that can be read";
        return nullptr;
    }
    if (flac->channels_ != 2 || flac->bits_ != 16 || flac->rate_ != cd_sample_rate) {
        *error = name + ": FLAC of " + std::to_string(flac->bits_) + "-bit " + std::to_string(flac->rate_) +
                   " Hz " + std::to_string(flac->channels_) + "-channel audio; a CD image needs 16-bit 44100 Hz stereo";
        return nullptr;
    }
    if (flac->total_frames_ == 0) {
        *error = name + ": a FLAC file that does not say its length";
        return nullptr;
    }
    return flac;
}

void cd_image_flac::take_stream_info(uint64_t total, unsigned channels, unsigned bits, unsigned rate)
{
    total_frames_ = total;
    channels_ = channels;
    bits_ = bits;
    rate_ = rate;
}

void cd_image_flac::take_frame(uint64_t first, uint32_t frames, const int32_t* const* channels)
{
    frame_.resize(size_t(frames) * 4);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // The low byte goes first: a sample of -2 is 0xFFFE and is stored as FE FF. Left takes
            // bytes 0 and 1 of each frame, right 2 and 3.
            const auto sample = static_cast<uint16_t>(static_cast<int16_t>(channels[c][i]));
            frame_[size_t(i) * 4 + size_t(c) * 2] = static_cast<uint8_t>(sample);
            frame_[size_t(i) * 4 + size_t(c) * 2 + 1] = static_cast<uint8_t>(sample >> 8);
        }
    frame_first_ = first;
    have_frame_ = true;
}

bool cd_image_flac::read(uint64_t offset, uint32_t bytes, uint8_t* out)
{
    // Subtracting after the first test avoids offset + bytes, which could wrap.
    if (offset > data_bytes() || bytes > data_bytes() - offset)
        return false;
    while (bytes > 0) {
        const uint64_t frame_start = frame_first_ * 4, frame_end = frame_start + frame_.size();
        if (have_frame_ && offset >= frame_start && offset < frame_end) {
            const uint64_t n = std::min<uint64_t>(bytes, frame_end - offset);
            std::memcpy(out, frame_.data() + (offset - frame_start), size_t(n));
            out += n;
            offset += n;
            bytes -= uint32_t(n);
            continue;
        }
        // The next block follows the one held; anywhere else is a seek.
        const bool next = have_frame_ && offset == frame_end;
        // Cleared first so that afterwards it tells whether take_frame ran: a decoder call can
        // succeed without delivering a block, for instance at the end of the stream.
        have_frame_ = false;
        FLAC__StreamDecoder* d = decoder_->flac;
        const bool decoded = next ? FLAC__stream_decoder_process_single(d) != 0
                                  : FLAC__stream_decoder_seek_absolute(d, offset / 4) != 0;
        if (!decoded || !have_frame_) {
            // After a failed seek the decoder stays in this state until flushed. With no block
            // held, the next read starts with a new seek.
            if (FLAC__stream_decoder_get_state(d) == FLAC__STREAM_DECODER_SEEK_ERROR)
                FLAC__stream_decoder_flush(d);
            return false;
        }
    }
    return true;
}
