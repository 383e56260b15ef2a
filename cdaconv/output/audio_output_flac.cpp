#include "cdaconv/output/flac_output.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "cdaconv/os/os.h"

namespace {

// Room kept after the STREAMINFO for the seek table and the comments, which
// are written in place at the end: a seek table of 80 minutes takes 8.6 kB,
// and players' taggers find 4 kB or more left behind it.
constexpr unsigned flac_padding_bytes = 16384;

// A seek point every 10 s of CD audio, as players expect to find them.
constexpr uint64_t flac_seek_spacing = 10 * 44100;

// Where an encoded frame lies: its first sample, its first byte from the
// first frame's, its samples.
struct flac_frame_place {
    uint64_t sample;
    uint64_t offset;
    uint32_t samples;
};

class flac_output final : public audio_output {
public:
    flac_output(FLAC__StreamEncoder* encoder, std::string path, int channels, FLAC__StreamMetadata* comments,
                FLAC__StreamMetadata* padding)
        : encoder_(encoder), path_(std::move(path)), channels_(channels), comments_(comments), padding_(padding)
    {
    }
    ~flac_output() override
    {
        FLAC__stream_encoder_delete(encoder_);
        FLAC__metadata_object_delete(comments_);
        FLAC__metadata_object_delete(padding_);
        if (file_ != nullptr)
            std::fclose(file_);
    }

    // Opens the file and starts the encoder on it; false with the reason.
    bool start(std::string& error)
    {
        file_ = cli_create_file(path_);
        if (file_ == nullptr) {
            error = cli_write_failure();
            return false;
        }
        const FLAC__StreamEncoderInitStatus status =
            FLAC__stream_encoder_init_stream(encoder_, write_file, seek_file, tell_file, nullptr, this);
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
            error = encoder_error(FLAC__StreamEncoderInitStatusString[status]);
            return false;
        }
        return true;
    }

    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        wide_.resize(frames * static_cast<size_t>(channels_));
        for (size_t i = 0; i < wide_.size(); ++i)
            wide_[i] = samples[i];
        if (FLAC__stream_encoder_process_interleaved(encoder_, wide_.data(), static_cast<uint32_t>(frames)))
            return true;
        error = encoder_error(FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder_)]);
        return false;
    }

    void tag(const std::string& name, const std::string& value) override
    {
        tags_.emplace_back(name, value);
    }

    bool finish(std::string& error) override
    {
        const bool encoded = FLAC__stream_encoder_finish(encoder_);
        // The last bytes reach the disk (or fail to) only when the file closes.
        const bool closed = std::fclose(file_) == 0;
        if (!closed && write_errno_ == 0)
            write_errno_ = errno;
        file_ = nullptr;
        if (!encoded || !closed) {
            error = encoder_error(FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder_)]);
            return false;
        }
        return write_tags(error);
    }

private:
    // What the system said when a write failed (disk full, permission
    // denied), else the encoder's own words.
    std::string encoder_error(const char* encoder_words) const
    {
        return write_errno_ != 0 ? std::strerror(write_errno_) : encoder_words;
    }

    // Notes where a frame starts, before its bytes are written.
    void frame_placed(uint32_t samples)
    {
        const off_t at = ftello(file_);
        if (at < 0)
            return;
        if (frames_.empty())
            first_frame_byte_ = static_cast<uint64_t>(at);
        const uint64_t sample = frames_.empty() ? 0 : frames_.back().sample + frames_.back().samples;
        frames_.push_back({sample, static_cast<uint64_t>(at) - first_frame_byte_, samples});
    }

    // A point for each 10 s of the stream: the frame that holds that sample.
    bool add_seek_table(FLAC__Metadata_Iterator* at) const
    {
        if (frames_.empty())
            return true;
        std::vector<FLAC__StreamMetadata_SeekPoint> points;
        size_t f = 0;
        const uint64_t total = frames_.back().sample + frames_.back().samples;
        for (uint64_t target = 0; target < total; target += flac_seek_spacing) {
            while (f + 1 < frames_.size() && frames_[f + 1].sample <= target)
                ++f;
            if (points.empty() || points.back().sample_number != frames_[f].sample)
                points.push_back({frames_[f].sample, frames_[f].offset, frames_[f].samples});
        }
        FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        if (table == nullptr)
            return false;
        bool done = FLAC__metadata_object_seektable_resize_points(table, static_cast<uint32_t>(points.size()));
        for (size_t i = 0; done && i < points.size(); ++i)
            FLAC__metadata_object_seektable_set_point(table, static_cast<uint32_t>(i), points[i]);
        done = done && FLAC__metadata_object_seektable_is_legal(table) &&
               FLAC__metadata_iterator_insert_block_after(at, table);
        if (!done)
            FLAC__metadata_object_delete(table);
        return done;
    }

    static FLAC__StreamEncoderWriteStatus write_file(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                     size_t bytes, uint32_t samples, uint32_t, void* data)
    {
        auto* self = static_cast<flac_output*>(data);
        if (samples != 0)  // a whole frame; 0 for the metadata blocks
            self->frame_placed(samples);
        errno = 0;
        if (std::fwrite(buffer, 1, bytes, self->file_) == bytes)
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        self->write_errno_ = errno != 0 ? errno : EIO;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    static FLAC__StreamEncoderSeekStatus seek_file(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data)
    {
        auto* self = static_cast<flac_output*>(data);
        if (fseeko(self->file_, static_cast<off_t>(offset), SEEK_SET) == 0)
            return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        self->write_errno_ = errno;
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamEncoderTellStatus tell_file(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data)
    {
        auto* self = static_cast<flac_output*>(data);
        const off_t at = ftello(self->file_);
        if (at < 0)
            return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
        *offset = static_cast<FLAC__uint64>(at);
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    // Puts the seek table behind the STREAMINFO and fills the (empty) comment
    // block the encoder wrote, using the padding behind them.
    bool write_tags(std::string& error)
    {
        if (tags_.empty() && frames_.empty())
            return true;
        FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
        FLAC__Metadata_Iterator* at = FLAC__metadata_iterator_new();
        bool done = chain != nullptr && at != nullptr && FLAC__metadata_chain_read(chain, path_.c_str());
        if (done) {
            FLAC__metadata_iterator_init(at, chain);
            done = add_seek_table(at);
            FLAC__metadata_iterator_init(at, chain);
            while (FLAC__metadata_iterator_get_block_type(at) != FLAC__METADATA_TYPE_VORBIS_COMMENT &&
                   FLAC__metadata_iterator_next(at)) {
            }
            FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(at);
            done = done && block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT;
            for (const auto& [name, value] : tags_) {
                FLAC__StreamMetadata_VorbisComment_Entry entry;
                done = done &&
                       FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(),
                                                                                       value.c_str()) &&
                       FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false);
            }
            done = done && FLAC__metadata_chain_write(chain, true, false);
        }
        if (!done)
            error = chain != nullptr ? FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)]
                                     : "out of memory";
        FLAC__metadata_iterator_delete(at);
        if (chain != nullptr)
            FLAC__metadata_chain_delete(chain);
        return done;
    }

    FLAC__StreamEncoder* encoder_;
    std::string path_;
    int channels_;
    FLAC__StreamMetadata* comments_;
    FLAC__StreamMetadata* padding_;
    std::FILE* file_ = nullptr;
    int write_errno_ = 0;
    std::vector<FLAC__int32> wide_;
    std::vector<std::pair<std::string, std::string>> tags_;
    std::vector<flac_frame_place> frames_;
    uint64_t first_frame_byte_ = 0;
};

}  // namespace

std::unique_ptr<audio_output> flac_output_create(const char* path, const audio_format& format, std::string& error)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    if (encoder == nullptr || comments == nullptr || padding == nullptr) {
        FLAC__stream_encoder_delete(encoder);
        FLAC__metadata_object_delete(comments);
        FLAC__metadata_object_delete(padding);
        error = "out of memory";
        return nullptr;
    }
    auto out = std::make_unique<flac_output>(encoder, path, format.channels, comments, padding);
    padding->length = flac_padding_bytes;
    if (const uint32_t mask = audio_channel_mask(format); mask != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(mask));
        out->tag("WAVEFORMATEXTENSIBLE_CHANNEL_MASK", text);
    }
    FLAC__StreamMetadata* blocks[] = {comments, padding};
    FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(format.channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(format.sample_rate));
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    FLAC__stream_encoder_set_metadata(encoder, blocks, 2);
    if (!out->start(error))
        return nullptr;
    return out;
}
