#include "cdaconv/output/flac_output.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "cdaconv/os/os.h"
#include "cdaconv/output/flac_segment_encoder.h"

namespace {

// Room kept after the STREAMINFO for the seek table and the comments, which
// are written in place at the end: a seek table of 80 minutes takes 8.6 kB,
// and players' taggers find 4 kB or more left behind it.
constexpr unsigned flac_padding_bytes = 16384;

// A seek point every 10 s of CD audio, as players expect to find them.
constexpr uint64_t flac_seek_spacing = 10 * 44100;

// The stream's first bytes as libFLAC writes them for `format`: "fLaC", a
// STREAMINFO whose figures are filled in at the end, an empty comment block
// (the library's vendor string) and the padding.
bool flac_stream_header(const audio_format& format, std::vector<uint8_t>& header, std::string& error)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    bool done = encoder != nullptr && comments != nullptr && padding != nullptr;
    if (done) {
        // A new padding block has length 0, so its size is set by hand.
        padding->length = flac_padding_bytes;
        // The encoder only borrows these blocks. They must live until it has finished, so they are
        // deleted after it at the end.
        FLAC__StreamMetadata* blocks[] = {comments, padding};
        FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(format.channels));
        FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
        FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(format.sample_rate));
        FLAC__stream_encoder_set_compression_level(encoder, 5);
        FLAC__stream_encoder_set_blocksize(encoder, flac_block_frames);
        FLAC__stream_encoder_set_metadata(encoder, blocks, 2);
        // A lambda without captures converts to the C function pointer libFLAC expects; the vector
        // travels through the client data pointer instead.
        auto collect = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t, uint32_t,
                          void* data) {
            auto* to = static_cast<std::vector<uint8_t>*>(data);
            to->insert(to->end(), buffer, buffer + bytes);
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        };
        // Initialising already emits the signature and the metadata blocks. As no samples are
        // given, finishing adds no audio frame and `header` ends up with metadata alone. Without
        // seek and tell callbacks the encoder cannot go back to update the STREAMINFO.
        const FLAC__StreamEncoderInitStatus status =
            FLAC__stream_encoder_init_stream(encoder, collect, nullptr, nullptr, nullptr, &header);
        done = status == FLAC__STREAM_ENCODER_INIT_STATUS_OK && FLAC__stream_encoder_finish(encoder);
        if (!done)
            error = status != FLAC__STREAM_ENCODER_INIT_STATUS_OK
                        ? FLAC__StreamEncoderInitStatusString[status]
                        : FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)];
    } else {
        error = "out of memory";
    }
    FLAC__stream_encoder_delete(encoder);
    FLAC__metadata_object_delete(comments);
    FLAC__metadata_object_delete(padding);
    return done;
}

class flac_output final : public audio_output {
public:
    flac_output(std::string path, const audio_format& format, unsigned workers)
        : path_(std::move(path)),
          format_(format),
          encoder_(format.channels, format.sample_rate, workers, flac_segment_blocks, flac_seek_spacing,
                   [this](const uint8_t* bytes, size_t size, std::string& error) {
                       return write_file(bytes, size, error);
                   })
    {
    }
    ~flac_output() override
    {
        // The stream is still open here when start() failed after creating the file or finish()
        // was not called. It is closed without writing the final metadata, and the file is left on
        // disk.
        if (file_ != nullptr)
            std::fclose(file_);
    }

    // Opens the file, writes the stream's header and starts the encoders;
    // false with the reason.
    bool start(std::string& error)
    {
        std::vector<uint8_t> header;
        if (!flac_stream_header(format_, header, error))
            return false;
        file_ = os_create_file(path_);
        if (file_ == nullptr) {
            error = os_write_failure();
            return false;
        }
        return write_file(header.data(), header.size(), error) && encoder_.start(error);
    }

    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        return encoder_.write(samples, frames, error);
    }

    void tag(const std::string& name, const std::string& value) override
    {
        // Kept in the order given, and a repeated name gives a further comment instead of
        // replacing the first.
        tags_.emplace_back(name, value);
    }

    bool finish(std::string& error) override
    {
        // The encoder finishes first because its remaining bytes still go through write_file().
        // Its result is held back so that the file is closed on failure too.
        const bool encoded = encoder_.finish(error);
        // The last bytes reach the disk (or fail to) only when the file closes.
        const bool closed = std::fclose(file_) == 0;
        // Keeps the destructor from closing the stream a second time.
        file_ = nullptr;
        // An encoder failure comes first and keeps its own reason, even if closing failed as well.
        if (!encoded)
            return false;
        if (!closed) {
            error = std::strerror(errno);
            return false;
        }
        // libFLAC opens the file again by its path, so this must follow the close, when all
        // buffered bytes have been handed over.
        return write_metadata(error);
    }

private:
    bool write_file(const uint8_t* bytes, size_t size, std::string& error)
    {
        // Cleared so that an older error is not reported for this write. A short write that sets
        // no errno is reported as EIO.
        errno = 0;
        if (std::fwrite(bytes, 1, size, file_) == size)
            return true;
        error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }

    // A point for each 10 s of the stream: the frame that holds that sample.
    bool add_seek_table(FLAC__Metadata_Iterator* at) const
    {
        const std::vector<FLAC__StreamMetadata_SeekPoint>& points = encoder_.summary().seek_points;
        // A stream without seek points gets no table, and that counts as success.
        if (points.empty())
            return true;
        FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        if (table == nullptr)
            return false;
        bool done = FLAC__metadata_object_seektable_resize_points(table, static_cast<uint32_t>(points.size()));
        for (size_t i = 0; done && i < points.size(); ++i)
            FLAC__metadata_object_seektable_set_point(table, static_cast<uint32_t>(i), points[i]);
        // The legality check requires the points to be in ascending order of sample number without
        // duplicates. Once inserted, the table belongs to the chain, so it is deleted here only
        // when a step before or at the insertion failed.
        done = done && FLAC__metadata_object_seektable_is_legal(table) &&
               FLAC__metadata_iterator_insert_block_after(at, table);
        if (!done)
            FLAC__metadata_object_delete(table);
        return done;
    }

    // The figures of the whole stream into the STREAMINFO.
    void fill_stream_info(FLAC__StreamMetadata* block) const
    {
        // These totals are complete only after the encoder has finished, so this belongs to the
        // metadata pass, not to start().
        const flac_stream_summary& summary = encoder_.summary();
        FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
        info.min_framesize = summary.min_frame_bytes;
        info.max_framesize = summary.max_frame_bytes;
        info.total_samples = summary.total_samples;
        std::memcpy(info.md5sum, summary.md5, sizeof info.md5sum);
    }

    // Fills in the STREAMINFO, puts the seek table behind it and fills the
    // (empty) comment block, using the padding behind them.
    bool write_metadata(std::string& error)
    {
        // Where the metadata outgrows the padding, libFLAC writes the whole
        // file again beside it: an interrupt removes that copy too.
        const os_interrupt_cleanup rewrite(output_rewrite_name(path_));
        FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
        FLAC__Metadata_Iterator* at = FLAC__metadata_iterator_new();
        bool done = chain != nullptr && at != nullptr && FLAC__metadata_chain_read(chain, path_.c_str());
        if (done) {
            FLAC__metadata_iterator_init(at, chain);
            FLAC__StreamMetadata* info = FLAC__metadata_iterator_get_block(at);
            done = info->type == FLAC__METADATA_TYPE_STREAMINFO;
            if (done)
                fill_stream_info(info);
            done = done && add_seek_table(at);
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

    // Kept after opening because the metadata pass reads the file again by name.
    std::string path_;
    audio_format format_;
    flac_segment_encoder encoder_;
    std::FILE* file_ = nullptr;
    std::vector<std::pair<std::string, std::string>> tags_;
};

// One encoder a processor, or CDA_FLAC_WORKERS of them (1 to 64).
unsigned flac_default_workers()
{
    if (const char* text = std::getenv("CDA_FLAC_WORKERS"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long count = std::strtol(text, &end, 10);
        if (*end == '\0' && count >= 1 && count <= 64)
            return static_cast<unsigned>(count);
    }
    if (std::thread::hardware_concurrency() < 2)
        return 1;
    return os_processor_count();
}

}  // namespace

std::unique_ptr<audio_output> flac_output_create(const char* path, const audio_format& format, unsigned workers,
                                                 std::string& error)
{
    auto out = std::make_unique<flac_output>(path, format, workers);
    // A mask of 0 adds no tag. Otherwise it is written as at least four hexadecimal digits, so
    // 0x3F becomes "0x003F". Tags are stored until finish(), so adding one before start() is fine.
    if (const uint32_t mask = audio_channel_mask(format); mask != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(mask));
        out->tag("WAVEFORMATEXTENSIBLE_CHANNEL_MASK", text);
    }
    // Returning null destroys the output, which closes the file if it had been created; `error`
    // already holds the reason.
    if (!out->start(error))
        return nullptr;
    return out;
}

std::unique_ptr<audio_output> flac_output_create(const char* path, const audio_format& format, std::string& error)
{
    return flac_output_create(path, format, flac_default_workers(), error);
}
