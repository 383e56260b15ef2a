#include "cdaconv/output/flac_output.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Room kept after the comments so they are written in place at the end.
constexpr unsigned flac_padding_bytes = 4096;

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
    }

    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        wide_.resize(frames * static_cast<size_t>(channels_));
        for (size_t i = 0; i < wide_.size(); ++i)
            wide_[i] = samples[i];
        errno = 0;
        if (FLAC__stream_encoder_process_interleaved(encoder_, wide_.data(), static_cast<uint32_t>(frames)))
            return true;
        error = encoder_error();
        return false;
    }

    void tag(const std::string& name, const std::string& value) override
    {
        tags_.emplace_back(name, value);
    }

    bool finish(std::string& error) override
    {
        errno = 0;
        if (!FLAC__stream_encoder_finish(encoder_)) {
            error = encoder_error();
            return false;
        }
        return write_tags(error);
    }

private:
    std::string encoder_error() const
    {
        const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(encoder_);
        if (state == FLAC__STREAM_ENCODER_IO_ERROR && errno != 0)
            return std::strerror(errno);
        return FLAC__StreamEncoderStateString[state];
    }

    // Fills the (empty) comment block the encoder wrote, using the padding
    // behind it.
    bool write_tags(std::string& error)
    {
        if (tags_.empty())
            return true;
        FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
        FLAC__Metadata_Iterator* at = FLAC__metadata_iterator_new();
        bool done = chain != nullptr && at != nullptr && FLAC__metadata_chain_read(chain, path_.c_str());
        if (done) {
            FLAC__metadata_iterator_init(at, chain);
            while (FLAC__metadata_iterator_get_block_type(at) != FLAC__METADATA_TYPE_VORBIS_COMMENT &&
                   FLAC__metadata_iterator_next(at)) {
            }
            FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(at);
            done = block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT;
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
    std::vector<FLAC__int32> wide_;
    std::vector<std::pair<std::string, std::string>> tags_;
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
    errno = 0;
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_file(encoder, path, nullptr, nullptr);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        error = status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR && errno != 0
                    ? std::strerror(errno)
                    : FLAC__StreamEncoderInitStatusString[status];
        return nullptr;
    }
    return out;
}
