// --find-offset's search: one 3-minute track's sums slid over the 5,881
// read offsets, in this process on one core, against its goal of 2 s.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/bench_report.h"
#include "cdaconv/reading/reading.h"
#include "platform/cd_geometry.h"

void bench_offset_section(const bench_setup& setup, bench_report& report)
{
    bench_progress("searching the read offsets of a 3-minute track");
    constexpr int64_t track_frames = 3 * 60 * int64_t{cd_sample_rate};
    // A margin of offset_search_limit frames on each side of the track keeps the sums inside the
    // vector when the track is slid furthest either way.
    std::vector<uint32_t> frames(static_cast<size_t>(track_frames + 2 * offset_search_limit));
    uint32_t state = 1;
    for (uint32_t& f : frames) {
        // Unsigned arithmetic wraps at 2^32, so the fixed seed gives the same frames in every run;
        // the first is 1 * 1664525 + 1013904223 = 1015568748.
        state = state * 1664525u + 1013904223u;
        f = state;
    }
    // Entries that match nowhere: every offset is tried, and v2 nowhere.
    const std::vector<accuraterip_entry> entries = {{12, 0x12345678u, 0}, {3, 0x9ABCDEF0u, 0}};
    std::vector<double> seconds;
    int matched = 0;
    // At least three searches are timed, even when --short sets one run, because the fastest is
    // judged: other work on the machine can only add time.
    for (int run = 0; run < std::max(setup.runs, 3); ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<int> best = offset_search_track(frames, false, false, entries);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        matched += static_cast<int>(std::count_if(best.begin(), best.end(), [](int c) { return c >= 0; }));
    }
    const double fastest = *std::min_element(seconds.begin(), seconds.end());
    report.heading("--find-offset: a 3-minute track over 5,881 read offsets");
    report.table({"runs", "fastest", "slowest"},
                 {{std::to_string(seconds.size()), bench_format("%.3f s", fastest),
                   bench_format("%.3f s", *std::max_element(seconds.begin(), seconds.end()))}});
    // One result of zero or more in any of the searches counts as a match and is reported as a
    // failure, so a fast but wrong search does not pass unnoticed.
    if (matched != 0)
        report.failure("the offset search matched entries that match nowhere");
    report.target("a 3-minute track searched over all 5,881 offsets in under 2 s on one core", fastest < 2.0,
                  bench_format("%.3f s", fastest));
}
