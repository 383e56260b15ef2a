// Sound files read back for the tests without the program's own code: a
// RIFF/WAVE file chunk by chunk, a FLAC file through libFLAC's decoder.
#include <FLAC/stream_decoder.h>

#include <cstring>

#include "tests/cdaconv/cdaconv_support.h"

namespace {

uint32_t le16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t le32(const uint8_t* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// A 16-bit PCM WAV file: its fmt chunk (plain or WAVE_FORMAT_EXTENSIBLE with
// the PCM subformat) and its data chunk, other chunks skipped.
bool read_wav(const std::vector<uint8_t>& bytes, sound_file& out)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 || le32(bytes.data() + 4) != bytes.size() - 8)
        return false;
    static constexpr uint8_t pcm_subformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    bool have_fmt = false, have_data = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = le32(chunk + 4);
        if (size > bytes.size() - at - 8)
            return false;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return false;
            const uint32_t tag = le16(body);
            out.channels = static_cast<int>(le16(body + 2));
            out.sample_rate = static_cast<int>(le32(body + 4));
            out.bits_per_sample = static_cast<int>(le16(body + 14));
            if (le16(body + 12) != le16(body + 2) * 2 || le32(body + 8) != le32(body + 4) * le16(body + 12))
                return false;
            if (tag == 0xFFFE) {
                if (size < 40 || le16(body + 16) != 22 || std::memcmp(body + 24, pcm_subformat, 16) != 0)
                    return false;
                out.container = sound_container::wav_extensible;
                out.channel_mask = le32(body + 20);
            } else if (tag == 1) {
                out.container = sound_container::wav;
            } else {
                return false;
            }
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && have_fmt && out.bits_per_sample == 16) {
            out.samples = samples_of(std::vector<uint8_t>(body, body + size));
            have_data = true;
        }
        at += 8 + size + (size & 1);
    }
    return have_fmt && have_data && out.channels > 0 && out.samples.size() % size_t(out.channels) == 0;
}

struct flac_reading {
    sound_file& out;
    bool failed = false;
};

FLAC__StreamDecoderWriteStatus flac_take(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data)
{
    auto* r = static_cast<flac_reading*>(data);
    for (uint32_t i = 0; i < frame->header.blocksize; ++i)
        for (uint32_t c = 0; c < frame->header.channels; ++c)
            r->out.samples.push_back(static_cast<int16_t>(buffer[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* data)
{
    auto* r = static_cast<flac_reading*>(data);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    r->out.channels = static_cast<int>(m->data.stream_info.channels);
    r->out.sample_rate = static_cast<int>(m->data.stream_info.sample_rate);
    r->out.bits_per_sample = static_cast<int>(m->data.stream_info.bits_per_sample);
}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<flac_reading*>(data)->failed = true;
}

bool read_flac(const std::string& path, sound_file& out)
{
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return false;
    flac_reading reading{out};
    bool ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), flac_take, flac_metadata, flac_error,
                                             &reading) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
              FLAC__stream_decoder_process_until_end_of_stream(decoder);
    ok = ok && FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    out.container = sound_container::flac;
    return ok && !reading.failed && out.bits_per_sample == 16;
}

}  // namespace

bool read_sound_file(const std::string& path, sound_file& out)
{
    out = sound_file{};
    const std::vector<uint8_t> bytes = read_file(path);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "fLaC", 4) == 0)
        return read_flac(path, out);
    return read_wav(bytes, out);
}
