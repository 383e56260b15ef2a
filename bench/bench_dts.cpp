// The framework's DTS decoder against ffmpeg's on the same DTS-CD stream
// (14-bit little-endian words, as a DTS audio CD carries it), both giving
// interleaved 16-bit samples.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/bench_stats.h"
#include "platform/cd_geometry.h"

namespace {

constexpr int stream_copies = 60;  // the 3-second fixture, one after the other

std::string write_long_stream(const bench_setup& setup, std::string& error)
{
    const std::string source = setup.fixtures + "/dts_stereo_le14.bin";
    std::ifstream in(source, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        error = "no DTS fixture " + source + " (build the cda_fixtures target)";
        return {};
    }
    const std::string path = setup.work + "/dts_le14_long.bin";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < stream_copies; ++i)
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write " + path;
        return {};
    }
    return path;
}

}  // namespace

void bench_dts_section(const bench_setup& setup, bench_report& report)
{
    bench_progress("decoding DTS");
    std::string error;
    const std::string stream = write_long_stream(setup, error);
    if (stream.empty()) {
        report.failure(error);
        return;
    }
    const std::string ffmpeg_out = setup.work + "/out/ffmpeg-dts.raw";
    const bench_command ours{.argv = {setup.tool("cda_bench_tasks"), "dts", stream}, .env = {}, .capture_out = true};
    const bench_command ffmpeg{.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "dts",
                                        "-i", stream, "-c:a", "pcm_s16le", "-f", "s16le", ffmpeg_out},
                                .env = {}};
    std::vector<double> ours_wall, ours_decode, ffmpeg_wall;
    double ours_audio = 0, ffmpeg_audio = 0;
    for (int round = 0; round < setup.runs; ++round) {
        const bench_run a = bench_execute(ours, setup.err_file());
        std::istringstream out(a.out);
        std::string word;
        double audio = 0, decode = 0;
        if (!a.ok || !(out >> word >> word >> audio >> word >> decode) || audio <= 0) {
            report.failure(bench_command_text(ours) + ": " + a.err + a.out);
            return;
        }
        ours_audio = audio;
        ours_wall.push_back(a.seconds);
        ours_decode.push_back(decode);
        const bench_run b = bench_execute(ffmpeg, setup.err_file());
        struct stat info{};
        if (!b.ok || stat(ffmpeg_out.c_str(), &info) != 0 || info.st_size == 0) {
            report.failure(bench_command_text(ffmpeg) + ": " + b.err);
            return;
        }
        ffmpeg_audio = static_cast<double>(info.st_size) / (2.0 * 2 * cd_sample_rate);  // stereo s16
        unlink(ffmpeg_out.c_str());
        ffmpeg_wall.push_back(b.seconds);
    }
    report.heading(bench_format("DTS decoding: %.0f s of 44.1 kHz stereo DTS-CD audio (14-bit little-endian "
                                "words) to interleaved 16-bit samples",
                                ours_audio));
    report.line(bench_format("%d alternating rounds; seconds of audio decoded per second of wall time, from the "
                             "median run (slowest to fastest run).",
                             setup.runs));
    report.line("");
    auto row = [](const std::string& what, double audio, const std::vector<double>& seconds) {
        const bench_spread s = bench_spread_of(seconds);
        return std::vector<std::string>{what, bench_format("%.0f", audio / s.median),
                                        bench_format("%.0f to %.0f", audio / s.max, audio / s.min),
                                        bench_format("%.3f", s.median)};
    };
    const auto ours_row = row("framework's decoder (libdca), whole program", ours_audio, ours_wall);
    report.table({"decoder", "audio s per s", "spread", "median wall s"},
                 {ours_row, row("  the decoding loop alone", ours_audio, ours_decode),
                  row("ffmpeg -f dts, whole program", ffmpeg_audio, ffmpeg_wall)});
    const double ours_rate = ours_audio / bench_spread_of(ours_wall).median;
    const double ffmpeg_rate = ffmpeg_audio / bench_spread_of(ffmpeg_wall).median;
    report.line(bench_format("The framework's decoder runs at %.2f of ffmpeg's speed (whole programs).",
                             ours_rate / ffmpeg_rate));
}
