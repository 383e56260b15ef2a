// The rip against a modelled real drive. These machines read images from
// memory; a drive answers each request after a command time and transfers
// at its speed. The rip of the 74-minute track runs through a preload that
// counts the requests the plug-in makes, and its own time is measured; the
// drive's time for those requests is added on paper: 0.5 ms a request plus
// the transfer at 52x, about 9.2 MB/s at the disc's outer edge and 4 MB/s at
// its inner edge. Larger requests are figures for a later decision: the
// plug-in keeps its 4-sector packets.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bench/bench_disc.h"
#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/bench_stats.h"
#include "platform/cd_geometry.h"

namespace {

constexpr double command_seconds = 0.0005;
constexpr double outer_bytes_per_second = 9.2e6;
constexpr double inner_bytes_per_second = 4.0e6;
constexpr unsigned request_sizes[] = {4, 8, 16, 26};
constexpr int model_runs = 3;

// The share of the drive's streaming rate a synchronous rip reaches with
// requests of `size` sectors: the transfer time over the transfer, the
// command times and the rip's own time.
double model_fraction(double sectors, double requests, double host_seconds, double rate)
{
    const double transfer = sectors * cd_sector_bytes / rate;
    return transfer / (transfer + requests * command_seconds + host_seconds);
}

}  // namespace

void bench_model_section(const bench_setup& setup, bench_report& report)
{
    bench_progress("ripping the long track through the modelled drive");
    const std::string counts = setup.work + "/model-counts.txt", out = setup.work + "/out/model.wav";
    const bench_command command{
        .argv = {setup.tool("cdaconv"), "-q", "-y", "--drive", "D:=" + setup.long_cue, "D:\\Track01.cda", out},
        .env = {"LD_PRELOAD=" + setup.tool("libcda_bench_drive_model.so"), "CDA_BENCH_MODEL_REPORT=" + counts}};
    std::vector<double> seconds;
    long long requests = 0, sectors = 0;
    for (int i = 0; i < model_runs; ++i) {
        const bench_run run = bench_execute(command, setup.err_file());
        unlink(out.c_str());
        std::ifstream in(counts);
        std::string word;
        if (!run.ok || !(in >> word >> requests >> word >> sectors) || requests <= 0) {
            report.failure(bench_command_text(command) + ": no request counts (" + run.err + ")");
            return;
        }
        seconds.push_back(run.seconds);
    }
    const double host = bench_spread_of(seconds).median;
    const double s = static_cast<double>(sectors);

    report.heading("The rip against a modelled drive (0.5 ms a request, 52x: 9.2 MB/s outer edge, 4 MB/s inner)");
    report.line(bench_format("cdaconv made %lld requests for %lld sectors (%.2f sectors a request) and took "
                             "%.3f s of its own (median of %d runs); the drive's time is added to it.",
                             requests, sectors, s / static_cast<double>(requests), host, model_runs));
    report.line("Fraction: the rip's speed over the drive's streaming rate. Sizes above 4 are paper figures: "
                "the plug-in reads 4-sector packets.");
    report.line("");
    std::vector<std::vector<std::string>> rows;
    for (unsigned size : request_sizes) {
        const double n = size == 4 ? static_cast<double>(requests) : s / size;
        rows.push_back({bench_format("%u%s", size, size == 4 ? " (the plug-in's)" : ""),
                        bench_format("%.0f", outer_bytes_per_second / (size * cd_sector_bytes)),
                        bench_format("%.2f", model_fraction(s, n, host, outer_bytes_per_second)),
                        bench_format("%.2f", model_fraction(s, n, host, inner_bytes_per_second))});
    }
    report.table({"sectors a request", "requests/s at the outer limit", "fraction, outer edge", "fraction, inner edge"},
                 rows);
}
