// cdaconv against a modelled real drive. These machines read images from
// memory; a drive answers each request after a command time and transfers
// at its speed. The preload library (bench_drive_model.cpp) makes every read
// last as long as the modelled drive takes, inside the call on the thread
// that made it, so a request in flight on one thread while another works
// overlaps as it would with a drive, and the wall clock shows it. The model:
// 0.5 ms a request and 52x at the disc's outer edge, 9.2 MB/s, where the
// command time weighs most. The limit is the drive streaming the sectors
// asked for with no command time; a row's fraction is that time over the
// time measured.
//
// Two rows over the 1-minute track: a rip through the plug-in's 4-sector
// packets (the whole program's time), and the test pass of --test,
// cdaconv's own reading on its reader thread (from its first request to the
// answer to its last).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/bench_stats.h"
#include "cdaconv/reading/reading.h"
#include "platform/cd_geometry.h"

namespace {

constexpr double command_seconds = 0.0005;
constexpr double bytes_per_second = 9.2e6;
constexpr double own_reading_goal = 0.90;

// The requests of one thread kind, as the preload counted them.
struct thread_requests {
    std::map<uint32_t, long long> sizes;  // sectors -> requests
    long long first_ns = 0, last_ns = 0;  // the first request's start, the last one's answer

    long long requests() const
    {
        long long n = 0;
        for (const auto& [size, count] : sizes)
            n += count;
        return n;
    }
    long long sectors() const
    {
        long long n = 0;
        for (const auto& [size, count] : sizes)
            n += size * count;
        return n;
    }
    double span() const { return static_cast<double>(last_ns - first_ns) / 1e9; }
    // "1125 of 4 sectors, 1 of 8".
    std::string text() const
    {
        std::string out;
        for (auto it = sizes.rbegin(); it != sizes.rend(); ++it)
            if (it->second > 0)
                out += (out.empty() ? "" : ", ") + std::to_string(it->second) + " of " + std::to_string(it->first);
        return out + " sectors";
    }
};

struct model_counts {
    thread_requests main, reader;
};

bool read_counts(const std::string& path, model_counts& counts)
{
    std::ifstream in(path);
    counts = {};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string thread, w1, w2, w3, w4;
        uint32_t size = 0;
        long long requests = 0, first = 0, last = 0;
        if (!(words >> thread >> w1 >> size >> w2 >> requests >> w3 >> first >> w4 >> last))
            return false;
        thread_requests& t = thread == "main" ? counts.main : counts.reader;
        t.first_ns = t.sizes.empty() ? first : std::min(t.first_ns, first);
        t.last_ns = t.sizes.empty() ? last : std::max(t.last_ns, last);
        t.sizes[size] += requests;
    }
    return !counts.main.sizes.empty();
}

double streaming_seconds(long long sectors)
{
    return static_cast<double>(sectors) * cd_sector_bytes / bytes_per_second;
}

}  // namespace

void bench_model_section(const bench_setup& setup, bench_report& report)
{
    bench_progress("ripping the 1-minute track through the modelled drive");
    const std::string counts_file = setup.work + "/model-counts.txt", out = setup.work + "/out/model.wav";
    mkdir((setup.work + "/out").c_str(), 0755);
    const auto command = [&](bool test) {
        bench_command c{.argv = {setup.tool("cdaconv"), "-q", "-y", "--drive", "D:=" + setup.short_cue,
                                 "D:\\Track01.cda", out},
                        .env = {"LD_PRELOAD=" + setup.tool("libcda_bench_drive_model.so"),
                                "CDA_BENCH_MODEL_REPORT=" + counts_file,
                                bench_format("CDA_BENCH_MODEL_COMMAND=%g", command_seconds),
                                bench_format("CDA_BENCH_MODEL_RATE=%g", bytes_per_second)}};
        if (test)
            c.argv.insert(c.argv.begin() + 1, "--test");
        return c;
    };
    // The two rips alternate, so a busy moment of the machine falls on both.
    std::vector<double> plugin_fraction, own_fraction, plugin_seconds, own_seconds;
    model_counts plugin, own;
    for (int i = 0; i < setup.runs; ++i)
        for (const bool test : {false, true}) {
            const bench_command c = command(test);
            const bench_run run = bench_execute(c, setup.err_file());
            unlink(out.c_str());
            model_counts counts;
            if (!run.ok || !read_counts(counts_file, counts)) {
                report.failure(bench_command_text(c) + ": no request counts (" + run.err + ")");
                return;
            }
            unlink(counts_file.c_str());
            if (!test) {
                plugin = counts;
                plugin_seconds.push_back(run.seconds);
                plugin_fraction.push_back(streaming_seconds(counts.main.sectors()) / run.seconds);
            } else if (!counts.reader.sizes.empty()) {
                own = counts;
                own_seconds.push_back(counts.reader.span());
                own_fraction.push_back(streaming_seconds(counts.reader.sectors()) / counts.reader.span());
            } else {
                report.failure(bench_command_text(c) + ": the test pass made no request on a reader thread");
                return;
            }
        }
    const bench_spread plugin_spread = bench_spread_of(plugin_fraction), own_spread = bench_spread_of(own_fraction);
    // The most requests of this size allow: the transfer over the transfer and the command.
    const double request_ceiling = streaming_seconds(read_request_sectors) /
                                   (streaming_seconds(read_request_sectors) + command_seconds);

    report.heading("The 1-minute track against a modelled drive (0.5 ms a request, 52x at the outer edge: 9.2 MB/s)");
    report.line(bench_format("Each read lasts as long as the modelled drive takes, inside the call on the thread "
                             "that made it; the limit is the drive streaming the same sectors with no command "
                             "time. %d runs of each, alternating; medians, the spread in brackets.",
                             setup.runs));
    report.line("");
    report.table(
        {"reading", "requests", "drive's streaming time", "measured", "fraction of the limit"},
        {{"the plug-in's packets (the whole rip)", plugin.main.text(),
          bench_format("%.3f s", streaming_seconds(plugin.main.sectors())),
          bench_format("%.3f s", bench_spread_of(plugin_seconds).median),
          bench_format("%.3f (%.3f to %.3f)", plugin_spread.median, plugin_spread.min, plugin_spread.max)},
         {"cdaconv's own (the test pass of --test, on its reader thread)", own.reader.text(),
          bench_format("%.3f s", streaming_seconds(own.reader.sectors())),
          bench_format("%.3f s", bench_spread_of(own_seconds).median),
          bench_format("%.3f (%.3f to %.3f)", own_spread.median, own_spread.min, own_spread.max)}});
    report.line(bench_format("The command time alone leaves requests of %d sectors at most %.3f of the limit.",
                             read_request_sectors, request_ceiling));

    // The plug-in's packets are 4 sectors; the DTS detection at the open reads 8 once.
    const thread_requests& p = plugin.main;
    const long long fours = p.sizes.count(4) != 0 ? p.sizes.at(4) : 0;
    const bool plugin_sizes = p.sizes.rbegin()->first <= 8 && fours >= p.requests() - 1;
    report.target("modelled 52x drive (0.5 ms a request), the plug-in's requests: goal 4 sectors a packet",
                  plugin_sizes,
                  bench_format("%lld of %lld requests of 4 sectors, %.3f x of the drive's limit", fours,
                               p.requests(), plugin_spread.median));
    // cdaconv's own requests: all of 26 sectors or more but the track's last.
    const thread_requests& r = own.reader;
    long long large = 0;
    for (const auto& [size, count] : r.sizes)
        large += size >= 26 ? count : 0;
    report.target(bench_format("modelled 52x drive (0.5 ms a request), cdaconv's own reading (the test pass) vs the "
                               "drive's limit, requests of 26 sectors or more: goal %.2f x or more",
                               own_reading_goal),
                  own_spread.median >= own_reading_goal && large >= r.requests() - 1,
                  bench_format("%.3f x, %lld of %lld requests of 26 sectors or more", own_spread.median, large,
                               r.requests()));
}
