// A DTS-CD track decoded by cdaconv to WAV against ffmpeg decoding the same
// stream (ffmpeg -f dts -i STREAM -f s16le -), whole programs, in pairs.
// The track is the build's 3-second DTS fixture (14-bit little-endian
// words, as a DTS audio CD carries them) over and over, followed by
// silence; ffmpeg is given the disc image's bytes, which are the track's.
// The outputs are compared once: the same channels, and cdaconv's samples
// at 50 dB or more against ffmpeg's.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/bench_stats.h"
#include "platform/cd_geometry.h"
#include "tools/disc_image/disc_image.h"

namespace {

constexpr int stream_copies = 100;  // the 3-second fixture, about 5 minutes
// Past the stream: more than the 290 sectors the plug-in leaves unread at
// a track's end, so both programs decode the whole stream.
constexpr uint32_t silence_sectors = 300;

// A file that cannot be opened gives the same empty string as an empty one; write_dts_disc and
// read_wav both take that as no usable input.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The disc image of one track: the fixture `stream_copies` times, then
// silence. Returns the cue sheet's path, or empty with `error`.
std::string write_dts_disc(const bench_setup& setup, std::string& error)
{
    const std::string source = setup.fixtures + "/dts_stereo_le14.bin";
    const std::string fixture = read_file(source);
    if (fixture.empty()) {
        error = "no DTS fixture " + source + " (build the cda_fixtures target)";
        return {};
    }
    // Held by shared ownership because the fill callback below outlives no single copy of the
    // track: copying the track copies a pointer, not minutes of audio.
    auto stream = std::make_shared<std::string>();
    for (int i = 0; i < stream_copies; ++i)
        *stream += fixture;
    // Rounded up so that a last partial sector is kept: with 2352-byte sectors, 5000 bytes of
    // stream take (5000 + 2351) / 2352 = 3 sectors.
    const auto stream_sectors = static_cast<uint32_t>((stream->size() + cd_sector_bytes - 1) / cd_sector_bytes);
    disc_image_track track;
    track.sectors = stream_sectors + silence_sectors;
    // Each sector is computed from its index alone. For that 5000-byte stream, sector 2 starts at
    // 4704, takes the last 296 bytes and is zeroed for the other 2056; from sector 3 on, n is 0
    // and the sector is all silence.
    track.fill = [stream](uint32_t index, uint8_t* sector) {
        const size_t at = size_t(index) * cd_sector_bytes;
        const size_t n = at < stream->size() ? std::min<size_t>(cd_sector_bytes, stream->size() - at) : 0;
        // Past the stream's end nothing is copied, and the source falls back to the start of the
        // string so that no pointer beyond it is formed.
        std::memcpy(sector, stream->data() + (n > 0 ? at : 0), n);
        std::memset(sector + n, 0, cd_sector_bytes - n);
    };
    const std::string cue = setup.work + "/dts-track.cue";
    error = write_bin_cue(cue, {track});
    return error.empty() ? cue : std::string();
}

// Samples are interleaved, so their count divided by channels is the length in frames. Zero
// channels marks a file that could not be parsed.
struct wav_samples {
    int channels = 0;
    std::vector<int16_t> samples;
};

// The 16-bit samples of a WAV file's data chunk; no channels when the file
// holds none.
wav_samples read_wav(const std::string& path)
{
    const std::string bytes = read_file(path);
    wav_samples wav;
    // The caller must have checked that four bytes remain at the offset. memcpy is used since a
    // chunk field need not be aligned; the value is taken in the host's byte order.
    auto u32 = [&bytes](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return wav;
    // Walks the chunks by their sizes rather than assuming a 44-byte header, since a writer may
    // put other chunks before the data. A tail shorter than a chunk header ends the walk.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        // A size field may promise more than the file holds, so it is cut to the bytes that follow
        // the chunk header: in a 1000-byte file, a chunk at 36 has at most 956. The reads below
        // rely on this.
        const size_t size = std::min<size_t>(u32(at + 4), bytes.size() - at - 8);
        if (id == "fmt " && size >= 16) {
            uint16_t channels = 0;
            // Offset 10 is the 8-byte chunk header plus the 2-byte format tag. The bit depth is
            // not read, so callers must pass 16-bit files.
            std::memcpy(&channels, bytes.data() + at + 10, 2);
            wav.channels = channels;
        } else if (id == "data") {
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * 2);
        }
        // RIFF pads odd chunks to an even length without counting the pad byte: a size of 5
        // advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Signal-to-noise ratio of `got` against `reference` over their common
// length, in dB (200 for the very same samples).
double snr_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& got)
{
    // Samples are compared index by index, so a shift between the outputs counts as noise. An
    // error of 1 on samples of 1000 gives a power ratio of 1,000,000, or 60 dB. Extra samples on
    // either side are ignored, and an empty overlap gives 200, which is why the length is judged
    // separately.
    double signal = 0, noise = 0;
    for (size_t i = 0; i < std::min(reference.size(), got.size()); ++i) {
        const double r = reference[i], d = r - got[i];
        signal += r * r;
        noise += d * d;
    }
    return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

}  // namespace

void bench_dts_section(const bench_setup& setup, bench_report& report)
{
    bench_progress("decoding DTS");
    std::string error;
    const std::string cue = write_dts_disc(setup, error);
    if (cue.empty()) {
        report.failure(error);
        return;
    }
    // Must keep the stem of the cue sheet named in write_dts_disc: ffmpeg and the loop read the
    // BIN directly, while cdaconv reaches it through the cue.
    const std::string bin = setup.work + "/dts-track.bin";
    mkdir((setup.work + "/out").c_str(), 0755);
    const std::string wav = setup.work + "/out/cdaconv-dts.wav";
    const std::string ffmpeg_wav = setup.work + "/out/ffmpeg-dts.wav";
    const bench_command ours{
        .argv = {setup.tool("cdaconv"), "-q", "-y", "--drive", "D:=" + cue, "D:\\Track01.cda", wav}, .env = {}};
    const bench_command ffmpeg{.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "dts", "-i",
                                        bin, "-f", "s16le", "-"},
                               .env = {}};
    // Its standard output is captured because the decoding time is parsed from it after each pair.
    const bench_command loop{.argv = {setup.tool("cda_bench_tasks"), "dts", bin}, .env = {}, .capture_out = true};

    // The outputs, once: cdaconv's WAV against ffmpeg's decoding to WAV.
    const bench_command reference{.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                                           "dts", "-i", bin, "-c:a", "pcm_s16le", "-f", "wav", ffmpeg_wav},
                                  .env = {}};
    const bench_run first = bench_execute(ours, setup.err_file());
    const bench_run ref = bench_execute(reference, setup.err_file());
    if (!first.ok || !ref.ok) {
        // When both fail, cdaconv's failure is the one reported.
        report.failure(bench_command_text(first.ok ? reference : ours) + ": " + (first.ok ? ref.err : first.err));
        return;
    }
    const wav_samples got = read_wav(wav), expected = read_wav(ffmpeg_wav);
    unlink(wav.c_str());
    unlink(ffmpeg_wav.c_str());
    // Also guards the divisions by the channel count below.
    if (got.channels == 0 || expected.channels == 0) {
        report.failure("DTS decoding: no samples in " + std::string(got.channels == 0 ? wav : ffmpeg_wav));
        return;
    }
    const double snr = snr_db(expected.samples, got.samples);
    // Samples over channels over rate: 26,460,000 stereo samples at 44,100 Hz are 300 seconds.
    // Every speed in the table is based on this length.
    const double audio = static_cast<double>(expected.samples.size()) / expected.channels / cd_sample_rate;
    // Cast to signed before subtracting, as unsigned sizes would wrap when cdaconv's output is the
    // shorter; a negative result means just that.
    const long long frames_apart =
        (static_cast<long long>(got.samples.size()) - static_cast<long long>(expected.samples.size())) /
        expected.channels;

    // A full run makes at least 11 pairs; setup.runs can raise that number but not lower it.
    const int pairs = setup.quick ? 3 : std::max(11, setup.runs);
    bench_progress(bench_format("decoding DTS in %d pairs with ffmpeg", pairs));
    std::vector<double> ours_wall, ffmpeg_wall, ratios, loop_seconds;
    for (int pair = 0; pair < pairs; ++pair) {
        double seconds[2] = {0, 0};  // cdaconv, ffmpeg
        for (int k = 0; k < 2; ++k) {
            // Even pairs run cdaconv first and odd pairs ffmpeg, so an advantage of going first or
            // second falls on both. t names the program whatever the order, which keeps seconds[0]
            // cdaconv's.
            const int t = (pair % 2 == 0) == (k == 0) ? 0 : 1;
            const bench_run run = bench_execute(t == 0 ? ours : ffmpeg, setup.err_file());
            unlink(wav.c_str());
            if (!run.ok) {
                report.failure(bench_command_text(t == 0 ? ours : ffmpeg) + bench_format(": exit %d: ", run.status) +
                               run.err);
                return;
            }
            seconds[t] = run.seconds;
        }
        ours_wall.push_back(seconds[0]);
        ffmpeg_wall.push_back(seconds[1]);
        // Taken within the pair, so a slow spell of the machine that covers both runs largely
        // cancels out. Above 1 means cdaconv was faster: 0.60 s against 0.50 s gives 1.2.
        ratios.push_back(seconds[1] / seconds[0]);
        // The framework's decoding loop alone, in process, for where the
        // time goes.
        const bench_run l = bench_execute(loop, setup.err_file());
        std::istringstream out(l.out);
        std::string word;
        double loop_audio = 0, decode = 0;
        // Expects two words, a number, a word and the decoding seconds; the first number is read
        // just to get past it. A failed or unreadable run adds nothing and does not stop the
        // benchmark.
        if (l.ok && out >> word >> word >> loop_audio >> word >> decode)
            loop_seconds.push_back(decode);
    }

    report.heading(bench_format("DTS decoding: a %.0f-second DTS-CD track (44.1 kHz stereo, 14-bit little-endian "
                                "words) to 16-bit samples",
                                audio));
    report.line(bench_format("Whole programs, %d pairs, the order alternating; seconds of audio decoded per second "
                             "of wall time, from the median run (slowest to fastest run).",
                             pairs));
    report.line("");
    // Speed is the inverse of time, so the longest run gives the low end: 300 seconds of audio in
    // 0.6 s at worst and 0.5 s at best prints as 500 to 600.
    auto row = [audio](const std::string& what, const std::vector<double>& seconds) {
        const bench_spread s = bench_spread_of(seconds);
        return std::vector<std::string>{what, bench_format("%.0f", audio / s.median),
                                        bench_format("%.0f to %.0f", audio / s.max, audio / s.min),
                                        bench_format("%.3f", s.median)};
    };
    std::vector<std::vector<std::string>> rows = {
        row("cdaconv D:\\Track01.cda track.wav (framework's decoder, libdca)", ours_wall),
        row("ffmpeg -f dts -i STREAM -f s16le -", ffmpeg_wall)};
    // Shown only if the loop gave a figure in every pair, so that all rows rest on the same number
    // of runs.
    if (loop_seconds.size() == ours_wall.size())
        rows.push_back(row("  the framework's decoding loop alone (cda_bench_tasks dts)", loop_seconds));
    report.table({"program", "audio s per s", "spread", "median wall s"}, rows);
    const bench_spread p = bench_spread_of(ratios);
    report.line("");
    report.line(bench_format("Paired: cdaconv decoding the DTS track and ffmpeg decoding its stream back to back, "
                             "%d pairs, the order alternating; ffmpeg's time over cdaconv's: median %.3f "
                             "(%.3f to %.3f).",
                             pairs, p.median, p.min, p.max));
    report.line(bench_format("Output: %d channel(s) against ffmpeg's %d, %lld sample frames apart, %.1f dB "
                             "against ffmpeg's decoding.",
                             got.channels, expected.channels, frames_apart, snr));
    report.target("DTS-CD track decoded by cdaconv to WAV vs ffmpeg -f dts on the same stream (paired, whole "
                  "programs): goal 1.0 x or more",
                  p.median >= 1.0, bench_format("%.3f x", p.median));
    // All three must hold together: the ratio covers just the common length, so a truncated output
    // could still reach 50 dB.
    report.target("DTS-CD track's output vs ffmpeg's decoding: goal its channels, its length and 50 dB or more",
                  got.channels == expected.channels && frames_apart == 0 && snr >= 50.0,
                  bench_format("%d of %d channels, %lld frames apart, %.1f dB", got.channels, expected.channels,
                               frames_apart, snr));
}
