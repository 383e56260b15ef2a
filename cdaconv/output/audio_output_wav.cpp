// WAV files: RIFF/WAVE with 16-bit PCM, a WAVE_FORMAT_EXTENSIBLE header and
// channel mask for more than two channels, the title, artist, album and
// track number in a LIST/INFO chunk behind the samples.
#include "cdaconv/output/output.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cdaconv/os/os.h"

namespace {

// Little-endian fields of a WAV header, in order.
struct wav_header {
    uint8_t bytes[68] = {};
    size_t size = 0;

    void put16(uint32_t value)
    {
        bytes[size++] = static_cast<uint8_t>(value);
        bytes[size++] = static_cast<uint8_t>(value >> 8);
    }
    void put32(uint32_t value)
    {
        put16(value & 0xFFFF);
        put16(value >> 16);
    }
    void put_tag(const char* tag)
    {
        std::memcpy(bytes + size, tag, 4);
        size += 4;
    }
};

// The LIST chunk of INFO strings behind the samples: the tags a WAV file
// has a field for (INAM the title, IART the artist, IPRD the album, ITRK the
// track number), each NUL-terminated UTF-8 and padded to an even length.
std::string wav_info_chunk(const std::vector<std::pair<std::string, std::string>>& tags)
{
    static constexpr struct {
        const char* tag;
        const char* id;
    } fields[] = {{"TITLE", "INAM"}, {"ARTIST", "IART"}, {"ALBUM", "IPRD"}, {"TRACKNUMBER", "ITRK"}};
    auto le32 = [](size_t n) {
        return std::string{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
    };
    std::string body;
    for (const auto& f : fields)
        for (const auto& [name, value] : tags)
            if (name == f.tag && !value.empty()) {
                std::string text = value + '\0';
                body += f.id + le32(text.size()) + text + (text.size() % 2 != 0 ? std::string(1, '\0') : "");
                break;
            }
    return body.empty() ? std::string() : "LIST" + le32(4 + body.size()) + "INFO" + body;
}

// The header for `data_bytes` bytes of samples and `after` bytes of chunks
// behind them.
wav_header wav_header_for(const audio_format& format, uint32_t data_bytes, uint32_t after = 0)
{
    const uint32_t channels = static_cast<uint32_t>(format.channels);
    const uint32_t rate = static_cast<uint32_t>(format.sample_rate);
    const bool extensible = channels > 2;
    const uint32_t fmt_bytes = extensible ? 40 : 16;
    wav_header h;
    h.put_tag("RIFF");
    h.put32(4 + (8 + fmt_bytes) + (8 + data_bytes) + (data_bytes & 1) + after);
    h.put_tag("WAVE");
    h.put_tag("fmt ");
    h.put32(fmt_bytes);
    h.put16(extensible ? 0xFFFE : 0x0001);
    h.put16(channels);
    h.put32(rate);
    h.put32(rate * channels * 2);
    h.put16(channels * 2);
    h.put16(16);
    if (extensible) {
        // KSDATAFORMAT_SUBTYPE_PCM
        static constexpr uint8_t pcm_subformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        h.put16(22);
        h.put16(16);
        h.put32(audio_channel_mask(format));
        std::memcpy(h.bytes + h.size, pcm_subformat, sizeof pcm_subformat);
        h.size += sizeof pcm_subformat;
    }
    h.put_tag("data");
    h.put32(data_bytes);
    return h;
}

// The RIFF size field, 32 bits, counts the data, the largest header after
// its first 8 bytes and a pad byte.
constexpr uint64_t wav_max_data_bytes = 0xFFFFFFFFu - 60 - 1;

class wav_output final : public audio_output {
public:
    wav_output(std::FILE* file, bool own, const audio_format& format) : file_(file), own_(own), format_(format) {}
    ~wav_output() override
    {
        if (own_ && file_ != nullptr)
            std::fclose(file_);
    }

    bool write_header(uint32_t data_bytes, std::string& error, uint32_t after = 0)
    {
        const wav_header header = wav_header_for(format_, data_bytes, after);
        return put(header.bytes, header.size, error);
    }

    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        // Counted in 64 bits: a 32-bit size_t would wrap before the limit.
        const uint64_t bytes = uint64_t{frames} * static_cast<uint64_t>(format_.channels) * 2;
        if (data_bytes_ + bytes > wav_max_data_bytes) {
            error = "WAV file would exceed 4 GiB, more than its header can describe";
            return false;
        }
        data_bytes_ += bytes;
        return put(samples, static_cast<size_t>(bytes), error);  // little-endian hosts only
    }

    void tag(const std::string& name, const std::string& value) override
    {
        tags_.emplace_back(name, value);
    }

    bool finish(std::string& error) override
    {
        bool ok = true;
        static constexpr uint8_t pad = 0;
        if ((data_bytes_ & 1) != 0)
            ok = put(&pad, 1, error);
        // Tags that would pass the RIFF size's 4 GiB are left out.
        std::string info = wav_info_chunk(tags_);
        if (data_bytes_ + 60 + 1 + info.size() > 0xFFFFFFFFu)
            info.clear();
        ok = ok && put(info.data(), info.size(), error);
        ok = ok && std::fseek(file_, 0, SEEK_SET) == 0 &&
             write_header(static_cast<uint32_t>(data_bytes_), error, static_cast<uint32_t>(info.size()));
        if (ok && std::fflush(file_) != 0)
            ok = fail(error);
        if (own_) {
            if (std::fclose(file_) != 0 && ok)
                ok = fail(error);
            file_ = nullptr;
        }
        return ok;
    }

private:
    bool put(const void* data, size_t bytes, std::string& error)
    {
        if (bytes == 0 || std::fwrite(data, 1, bytes, file_) == bytes)
            return true;
        return fail(error);
    }
    static bool fail(std::string& error)
    {
        error = os_write_failure();
        return false;
    }

    std::FILE* file_;
    bool own_;
    audio_format format_;
    uint64_t data_bytes_ = 0;
    std::vector<std::pair<std::string, std::string>> tags_;
};

}  // namespace

std::unique_ptr<audio_output> wav_output_create(const char* path, const audio_format& format, std::string& error)
{
    std::FILE* file = path != nullptr ? os_create_file(path) : stdout;
    if (file == nullptr) {
        error = os_write_failure();
        return nullptr;
    }
    // Packets are 9,408 bytes: gather them into large writes.
    if (path != nullptr)
        std::setvbuf(file, nullptr, _IOFBF, 256 * 1024);
    auto out = std::make_unique<wav_output>(file, path != nullptr, format);
    if (!out->write_header(0, error))
        return nullptr;
    return out;
}
