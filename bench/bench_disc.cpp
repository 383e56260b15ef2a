/*
 * Makes the input of the disc benchmarks: a synthetic audio image with its cue sheet, a second cue
 * sheet that divides an existing image into album-like tracks, and a read through a whole file.
 * The audio comes from a generator with a fixed seed and state that runs on from sector to sector,
 * so the same sector count gives the same music. The album sheet holds no audio and only refers to
 * the image by name.
 */
#include "bench/bench_disc.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/cd_geometry.h"
#include "tools/disc_image/disc_image.h"

namespace {

// The top 12 bits of a 32-bit phase index the 4096 table entries.
constexpr int table_bits = 12;
constexpr uint32_t table_size = 1u << table_bits;

// Three voices over a sine table with phase accumulators: a chord that
// changes every half second, a bass an octave below it, pink-ish noise.
class music_source {
public:
    music_source()
    {
        for (uint32_t i = 0; i < table_size; ++i)
            sine_[i] = static_cast<int16_t>(std::lround(6000.0 * std::sin(2.0 * M_PI * i / table_size)));
    }

    // Writes cd_frames_per_sector stereo frames of 4 bytes each. Phases, noise and time carry on
    // from the previous call, so sectors have to be made in order to join without a break.
    void fill(uint8_t* sector)
    {
        for (uint32_t frame = 0; frame < cd_frames_per_sector; ++frame, ++time_) {
            // Also true at time 0, which sets the steps before the first sample is made.
            if (time_ % 22050 == 0)
                next_chord();
            int left = 0, right = 0;
            for (int v = 0; v < 3; ++v) {
                // Unsigned overflow is the wrap to the next cycle of the sine, so no range check
                // is needed.
                phase_[v] += step_[v];
                const int s = sine_[phase_[v] >> (32 - table_bits)];
                // Weights of 3, 2, 1 on the left and 1, 2, 3 on the right place the root to the
                // left and the bass to the right.
                left += s * (3 - v);
                right += s * (v + 1);
            }
            // A xorshift generator: the state must never be zero, since zero would stay zero.
            noise_ ^= noise_ << 13;
            noise_ ^= noise_ >> 17;
            noise_ ^= noise_ << 5;
            // Centres 16 random bits around zero and moves an eighth of the way towards them,
            // which damps the high frequencies.
            filtered_ += (static_cast<int32_t>(noise_ & 0xFFFF) - 32768 - filtered_) / 8;
            store(sector + frame * 4, left / 3 + filtered_ / 16);
            store(sector + frame * 4 + 2, right / 3 - filtered_ / 16);
        }
    }

private:
    // Stores a signed 16-bit sample low byte first whatever the host's byte order: -2 becomes FE
    // FF.
    static void store(uint8_t* at, int sample)
    {
        const int clipped = sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample;
        const uint16_t word = static_cast<uint16_t>(clipped);
        at[0] = static_cast<uint8_t>(word);
        at[1] = static_cast<uint8_t>(word >> 8);
    }

    void next_chord()
    {
        static constexpr std::array<int, 8> roots = {57, 53, 60, 55, 57, 50, 52, 55};
        const int root = roots[chord_++ % roots.size()];
        const int notes[3] = {root, root + 4, root - 12};
        for (int v = 0; v < 3; ++v) {
            // Note 69 is 440 Hz and 12 notes make an octave, so root 57 gives 220 Hz and its bass,
            // 45, gives 110 Hz.
            const double hz = 440.0 * std::pow(2.0, (notes[v] - 69) / 12.0);
            // The fraction of a cycle per sample, scaled to 2^32: 220 Hz at 44100 samples a second
            // gives 21426140. The phases are kept when the step changes, so the wave does not
            // jump.
            step_[v] = static_cast<uint32_t>(hz / cd_sample_rate * 4294967296.0);
        }
    }

    std::array<int16_t, table_size> sine_{};
    uint32_t phase_[3] = {};
    uint32_t step_[3] = {};
    uint64_t time_ = 0;
    uint32_t chord_ = 0;
    uint32_t noise_ = 0x9E3779B9u;
    int32_t filtered_ = 0;
};

}  // namespace

std::string bench_bin_path(const std::string& cue_path)
{
    const size_t dot = cue_path.rfind('.');
    return (dot == std::string::npos ? cue_path : cue_path.substr(0, dot)) + ".bin";
}

std::string bench_write_disc(const std::string& cue_path, uint32_t sectors)
{
    music_source music;
    // Sectors are asked for in order, once each.
    disc_image_track track{.sectors = sectors, .fill = [&music](uint32_t, uint8_t* sector) { music.fill(sector); }};
    // The track's callback refers to the local generator, which lives until this call returns.
    return write_bin_cue(cue_path, {track});
}

std::string bench_write_album_cue(const std::string& cue_path, const std::string& image_cue, uint32_t sectors,
                                  int tracks)
{
    // Weights of the track lengths: an album's mix of long and short ones.
    static constexpr int weights[] = {5, 3, 8, 4, 6, 2, 7, 3, 5, 4, 9, 3, 6, 4, 5};
    constexpr int weight_count = static_cast<int>(sizeof weights / sizeof weights[0]);
    int total = 0;
    for (int t = 0; t < tracks; ++t)
        total += weights[t % weight_count];
    const std::string bin = bench_bin_path(image_cue);
    std::ofstream cue(cue_path);
    // Only the file name goes into the sheet, so the sheet belongs in the image's directory.
    // Without a '/' rfind gives npos, and npos + 1 is 0, which keeps the whole name.
    cue << "FILE \"" << bin.substr(bin.rfind('/') + 1) << "\" BINARY\n";
    uint64_t start = 0;
    for (int t = 0; t < tracks; ++t) {
        // Multiplies before dividing, in 64 bits, so rounding does not add up over the tracks.
        // With 3 tracks (weights 5, 3, 8, total 16) and 16000 sectors the starts are 0, 5000 and
        // 8000.
        const uint32_t at = static_cast<uint32_t>(start * sectors / static_cast<uint64_t>(total));
        char line[96];
        // Splits the sector into minutes, seconds and frames: at 75 sectors a second, 5000 becomes
        // 01:06:50.
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02u:%02u:%02u\n", t + 1,
                      at / (60 * cd_sectors_per_second), at / cd_sectors_per_second % 60, at % cd_sectors_per_second);
        cue << line;
        start += static_cast<uint64_t>(weights[t % weight_count]);
    }
    return cue ? "" : "cannot write " + cue_path;
}

// Reads the file to its end and discards the data, so the system can serve later reads from its
// cache. A missing or empty file gives false with bytes at 0.
bool bench_warm_file(const std::string& path, uint64_t& bytes)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    bytes = 0;
    // The last, shorter block makes read() fail but still has a gcount, so it is counted; the next
    // read gets nothing and ends the loop.
    while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0)
        bytes += static_cast<uint64_t>(file.gcount());
    return bytes > 0 && !file.bad();
}
