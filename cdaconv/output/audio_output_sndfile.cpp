// Audio files through libsndfile: 16-bit WAV (WAVE_FORMAT_EXTENSIBLE with a
// channel mask for more than two channels) and raw PCM on standard output;
// FLAC goes to libFLAC.
#include "cdaconv/output/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <vector>

#include "cdaconv/output/flac_output.h"
#include "abi/framework.h"

namespace {

// libsndfile's speaker names, in the order of the CH_* mask bits.
constexpr struct {
    uint64_t speaker;
    int position;
} sndfile_speakers[] = {
    {CH_FRONT_LEFT, SF_CHANNEL_MAP_LEFT},       {CH_FRONT_RIGHT, SF_CHANNEL_MAP_RIGHT},
    {CH_FRONT_CENTER, SF_CHANNEL_MAP_CENTER},   {CH_LOW_FREQUENCY, SF_CHANNEL_MAP_LFE},
    {CH_BACK_LEFT, SF_CHANNEL_MAP_REAR_LEFT},   {CH_BACK_RIGHT, SF_CHANNEL_MAP_REAR_RIGHT},
    {CH_BACK_CENTER, SF_CHANNEL_MAP_REAR_CENTER}, {CH_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_LEFT},
    {CH_SIDE_RIGHT, SF_CHANNEL_MAP_SIDE_RIGHT},
};

// The channel map of a layout, or empty when libsndfile cannot name it.
std::vector<int> sndfile_channel_map(const audio_format& format)
{
    // The loop walks the table and not the channels, so the map comes out in mask-bit order, the
    // order in which WAVE interleaves its channels. A stereo mask of front left and front right
    // gives LEFT, RIGHT.
    const uint32_t mask = audio_channel_mask(format);
    std::vector<int> map;
    for (const auto& s : sndfile_speakers)
        if ((mask & s.speaker) != 0)
            map.push_back(s.position);
    // A mask bit with no table entry, or a mask of zero, leaves the map short. Six channels with
    // five named speakers would yield five entries, so the whole map is dropped instead of
    // labelling channels wrongly.
    if (map.size() != static_cast<size_t>(format.channels))
        map.clear();
    return map;
}

// Owns the libsndfile handle from construction until finish() or the destructor closes it.
class sndfile_output final : public audio_output {
public:
    explicit sndfile_output(SNDFILE* file) : file_(file) {}
    ~sndfile_output() override
    {
        // Closes the file only when finish() was not reached, since finish() clears the pointer.
        if (file_ != nullptr)
            sf_close(file_);
    }

    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        // The count is in frames, one sample for each channel: 588 stereo frames read 1176 values
        // from the buffer. A short count is treated as failure.
        const sf_count_t written = sf_writef_short(file_, samples, static_cast<sf_count_t>(frames));
        if (written == static_cast<sf_count_t>(frames))
            return true;
        error = sf_strerror(file_);
        return false;
    }

    // A WAV file's LIST/INFO chunk holds the title, artist, album and track
    // number; libsndfile writes it behind the samples.
    void tag(const std::string& name, const std::string& value) override
    {
        static constexpr struct {
            const char* name;
            int field;
        } info[] = {{"TITLE", SF_STR_TITLE}, {"ARTIST", SF_STR_ARTIST}, {"ALBUM", SF_STR_ALBUM},
                    {"TRACKNUMBER", SF_STR_TRACKNUMBER}};
        // Names must match exactly, including case; other tags are ignored.
        for (const auto& i : info)
            if (name == i.name)
                sf_set_string(file_, i.field, value.c_str());
    }

    bool finish(std::string& error) override
    {
        sf_write_sync(file_);
        const int result = sf_close(file_);
        // Cleared even when closing failed, because the handle is gone either way and the
        // destructor must not close it again.
        file_ = nullptr;
        if (result == 0)
            return true;
        // With the handle closed, the message has to come from the result code.
        error = sf_error_number(result);
        return false;
    }

private:
    SNDFILE* file_;
};

}  // namespace

std::unique_ptr<audio_output> audio_output_create(audio_container kind, const char* path,
                                                  const audio_format& format, std::string& error)
{
    SF_INFO info{};
    info.channels = format.channels;
    info.samplerate = format.sample_rate;
    switch (kind) {
    case audio_container::wav:
        info.format = (format.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
        break;
    case audio_container::flac:
        return flac_output_create(path, format, error);
    case audio_container::raw:
        // Raw output has no header to record the byte order, so it is fixed here.
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
        break;
    }
    if (!sf_format_check(&info)) {
        error = "libsndfile cannot write this format";
        return nullptr;
    }
    // Reset so that an old errno is not reported as the cause of a failed open.
    errno = 0;
    // SF_FALSE keeps sf_close from closing the descriptor of standard output.
    SNDFILE* file = path != nullptr ? sf_open(path, SFM_WRITE, &info)
                                    : sf_open_fd(fileno(stdout), SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        error = errno != 0 ? std::strerror(errno) : sf_strerror(nullptr);
        return nullptr;
    }
    auto out = std::make_unique<sndfile_output>(file);
    // The map goes into the header, so it is set before any samples are written; raw PCM has
    // nowhere to store it.
    if (format.channels > 2 && kind != audio_container::raw) {
        std::vector<int> map = sndfile_channel_map(format);
        if (!map.empty())
            sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    }
    return out;
}
