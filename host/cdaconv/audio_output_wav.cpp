// A plain RIFF/WAVE writer for builds without libsndfile: 16-bit PCM, with a
// WAVE_FORMAT_EXTENSIBLE header and channel mask for more than two channels,
// and raw interleaved PCM. FLAC needs libsndfile.
#include "host/cdaconv/audio_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Appends the low 16 bits of the value, low byte first as RIFF wants them, and drops any higher
// bits.
void wav_put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Writes the low half before the high half, which makes the whole number little-endian: 176400
// (0x0002B110) becomes 10 B1 02 00.
void wav_put32(std::vector<uint8_t>& out, uint32_t value)
{
    wav_put16(out, value & 0xFFFF);
    wav_put16(out, value >> 16);
}

void wav_put_tag(std::vector<uint8_t>& out, const char tag[5])
{
    // The array's fifth byte is the string's null, which must not reach the file.
    out.insert(out.end(), tag, tag + 4);
}

// The header for `data_bytes` bytes of samples.
std::vector<uint8_t> wav_header(const audio_format& format, uint32_t data_bytes)
{
    const uint32_t channels = static_cast<uint32_t>(format.channels);
    const uint32_t rate = static_cast<uint32_t>(format.sample_rate);
    const bool extensible = channels > 2;
    // The extended chunk is the 16 basic bytes, a 2-byte extension size and the 22 bytes of
    // extension it counts.
    const uint32_t fmt_bytes = extensible ? 40 : 16;
    std::vector<uint8_t> h;
    wav_put_tag(h, "RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field. Stereo with no samples
    // gives 4 + 24 + 8 = 36; an odd data size adds its pad byte.
    wav_put32(h, 4 + (8 + fmt_bytes) + (8 + data_bytes) + (data_bytes & 1));
    wav_put_tag(h, "WAVE");
    wav_put_tag(h, "fmt ");
    wav_put32(h, fmt_bytes);
    wav_put16(h, extensible ? 0xFFFE : 0x0001);
    wav_put16(h, channels);
    wav_put32(h, rate);
    // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400, with 4 bytes per sample
    // frame in the next field.
    wav_put32(h, rate * channels * 2);
    wav_put16(h, channels * 2);
    wav_put16(h, 16);
    if (extensible) {
        static constexpr uint8_t pcm_subformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The extension that follows takes 2 bytes of valid bits, 4 of channel mask and 16 of
        // subformat, together 22.
        wav_put16(h, 22);
        wav_put16(h, 16);
        wav_put32(h, audio_channel_mask(format));
        h.insert(h.end(), pcm_subformat, pcm_subformat + 16);
    }
    wav_put_tag(h, "data");
    wav_put32(h, data_bytes);
    return h;
}

// Holds the file from creation to finish(). data_bytes_ counts the sample bytes only, never the
// header, because finish() writes it into the header as the data size.
class plain_output final : public audio_output {
public:
    plain_output(std::FILE* file, bool own, audio_container kind, const audio_format& format)
        : file_(file), own_(own), kind_(kind), format_(format)
    {
    }
    ~plain_output() override
    {
        if (own_ && file_ != nullptr)
            std::fclose(file_);
    }

    // Runs twice on a WAV: with 0 at creation to reserve the space, and from finish() with the
    // real size. The header's length depends only on the channel count, so the second one covers
    // the first exactly.
    bool write_header(uint32_t data_bytes, std::string& error)
    {
        const std::vector<uint8_t> header = wav_header(format_, data_bytes);
        return put(header.data(), header.size(), error);
    }

    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        const size_t bytes = frames * static_cast<size_t>(format_.channels) * 2;
        // Tested before the count is raised, so a refused write leaves data_bytes_ at what earlier
        // calls counted.
        if (kind_ == audio_container::wav && data_bytes_ + bytes > 0xFFFFFFF0u) {
            error = "WAV file would exceed 4 GiB";
            return false;
        }
        data_bytes_ += bytes;
        return put(samples, bytes, error);  // little-endian hosts only
    }

    bool finish(std::string& error) override
    {
        bool ok = true;
        if (kind_ == audio_container::wav) {
            if ((data_bytes_ & 1) != 0)
                ok = put("", 1, error);
            ok = ok && std::fseek(file_, 0, SEEK_SET) == 0 &&
                 write_header(static_cast<uint32_t>(data_bytes_), error);
        }
        if (ok && std::fflush(file_) != 0)
            ok = fail(error);
        // The file is closed even after an earlier failure, and a close error is reported only if
        // nothing failed before it. Clearing file_ keeps the destructor from closing it again.
        // Standard output is flushed but stays open.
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
        error = errno != 0 ? std::strerror(errno) : "write failed";
        return false;
    }

    std::FILE* file_;
    bool own_;
    audio_container kind_;
    audio_format format_;
    size_t data_bytes_ = 0;
};

}  // namespace

std::unique_ptr<audio_output> audio_output_create(audio_container kind, const char* path,
                                                  const audio_format& format, std::string& error)
{
    if (kind == audio_container::flac) {
        error = "FLAC output is not available in this build (write .wav)";
        return nullptr;
    }
    // Checked before fopen, since mode "wb" would already have emptied an existing file.
    if (format.channels < 1 || format.sample_rate < 1) {
        error = "no audio format to write";
        return nullptr;
    }
    std::FILE* file = path != nullptr ? std::fopen(path, "wb") : stdout;
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    auto out = std::make_unique<plain_output>(file, path != nullptr, kind, format);
    // Raw output starts directly with samples. If the header cannot be written, destroying `out`
    // closes a file opened here.
    if (kind == audio_container::wav && !out->write_header(0, error))
        return nullptr;
    return out;
}
