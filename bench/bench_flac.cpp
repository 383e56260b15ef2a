// FLAC of a whole disc: cdaconv --all --format flac over the 15-track album
// image against flac -5 encoding the same tracks' WAV files, one process a
// processor (xargs -P), in alternating pairs; the same on two processors
// (taskset -c 0,1), where cdaconv's encoders are also held against one
// encoder; and cdaconv's peak memory for a 74-minute and a 1-minute disc.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/bench_stats.h"

namespace fs = std::filesystem;

namespace {

struct flac_tool {
    bench_command command;
    std::string output;  // the folder it fills, emptied after each run
};

// The bytes of the .flac files in `folder`.
uint64_t flac_bytes(const std::string& folder)
{
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".flac")
            total += entry.file_size(ec);
    return total;
}

// `before` prefixed to a command line (taskset and its processors).
bench_command prefixed(bench_command command, const std::vector<std::string>& before)
{
    command.argv.insert(command.argv.begin(), before.begin(), before.end());
    return command;
}

flac_tool cdaconv_flac(const bench_setup& setup, const std::string& cue, const std::string& output)
{
    return {{.argv = {setup.tool("cdaconv"), "-q", "-y", "--drive", "D:=" + cue, "--all", "D:", output, "--format",
                      "flac"},
             .env = {}},
            output};
}

// flac -5 over every WAV file of `wav_folder`, `processes` at a time.
flac_tool parallel_flac(const std::string& wav_folder, const std::string& output, long processes)
{
    return {{.argv = {"sh", "-c",
                      "ls \"$0\"/*.wav | xargs -P \"$1\" -n 1 flac -5 -s -f --output-prefix=\"$2\"/", wav_folder,
                      std::to_string(processes), output + "/"},
             .env = {}},
            output};
}

struct pair_figures {
    std::vector<double> ratios;  // the second's time over the first's
    std::vector<double> first_seconds, second_seconds;
    uint64_t first_bytes = 0, second_bytes = 0;  // of the first pair's outputs
    std::string error;
};

// The two back to back, the order alternating from pair to pair, each
// output folder made before its run and removed after it.
pair_figures run_pairs(const bench_setup& setup, const flac_tool& first, const flac_tool& second, int pairs)
{
    pair_figures figures;
    const flac_tool* tools[2] = {&first, &second};
    for (int pair = 0; pair < pairs && figures.error.empty(); ++pair) {
        double seconds[2] = {0, 0};
        for (int k = 0; k < 2 && figures.error.empty(); ++k) {
            const size_t t = (pair % 2 == 0) == (k == 0) ? 0 : 1;
            fs::create_directories(tools[t]->output);
            const bench_run run = bench_execute(tools[t]->command, setup.err_file());
            if (!run.ok)
                figures.error =
                    bench_command_text(tools[t]->command) + bench_format(": exit %d: ", run.status) + run.err;
            else if (pair == 0)
                (t == 0 ? figures.first_bytes : figures.second_bytes) = flac_bytes(tools[t]->output);
            seconds[t] = run.seconds;
            fs::remove_all(tools[t]->output);
        }
        if (figures.error.empty()) {
            figures.ratios.push_back(seconds[1] / seconds[0]);
            figures.first_seconds.push_back(seconds[0]);
            figures.second_seconds.push_back(seconds[1]);
        }
    }
    return figures;
}

std::string pair_line(const char* what, const pair_figures& f)
{
    const bench_spread r = bench_spread_of(f.ratios), a = bench_spread_of(f.first_seconds),
                       b = bench_spread_of(f.second_seconds);
    return bench_format("%s: %zu pairs; %.3f s against %.3f s (medians); ratio median %.3f (%.3f to %.3f).", what,
                        f.ratios.size(), a.median, b.median, r.median, r.min, r.max);
}

}  // namespace

void bench_flac_section(const bench_setup& setup, bench_report& report)
{
    report.heading("FLAC of the whole disc: cdaconv --all --format flac against flac -5 on every processor");
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const std::string wav = setup.work + "/flac-wav", ours_out = setup.work + "/out/flac-ours",
                      theirs_out = setup.work + "/out/flac-theirs";
    // The tracks as WAV files for flac, written beforehand, not timed.
    bench_progress("writing the 15 tracks' WAV files for flac");
    const bench_run prepared = bench_execute(
        {.argv = {setup.tool("cdaconv"), "-q", "-y", "--drive", "D:=" + setup.album_cue, "--all", "D:", wav},
         .env = {}},
        setup.err_file());
    if (!prepared.ok) {
        report.failure("cdaconv --all to WAV for flac's input: exit " + std::to_string(prepared.status) + ": " +
                       prepared.err);
        return;
    }

    const int pairs = setup.quick ? 1 : std::max(11, setup.runs);
    bench_progress(bench_format("cdaconv --all --format flac and parallel flac -5, %d pairs", pairs));
    const flac_tool ours = cdaconv_flac(setup, setup.album_cue, ours_out);
    const flac_tool theirs = parallel_flac(wav, theirs_out, processors);
    const pair_figures all = run_pairs(setup, ours, theirs, pairs);
    if (!all.error.empty()) {
        report.failure(all.error);
    } else {
        report.line(pair_line(bench_format("cdaconv and flac -5 with xargs -P%ld, 15 tracks of %.0f minutes",
                                           processors, setup.long_sectors / (75.0 * 60))
                                  .c_str(),
                              all));
        const double size = static_cast<double>(all.first_bytes) / static_cast<double>(all.second_bytes);
        report.line(bench_format("Sizes: cdaconv %llu bytes, flac -5 %llu bytes (%+.2f %%).",
                                 static_cast<unsigned long long>(all.first_bytes),
                                 static_cast<unsigned long long>(all.second_bytes), (size - 1) * 100));
        report.target("--all --format flac vs flac -5 over the tracks on all cores (xargs -P, paired): "
                      "goal 1.0 x or more",
                      bench_spread_of(all.ratios).median >= 1.0,
                      bench_format("%.3f x", bench_spread_of(all.ratios).median));
        report.target("--all --format flac size vs flac -5's: goal within 1 %", size <= 1.01 && size >= 0.99,
                      bench_format("%+.2f %%", (size - 1) * 100));
    }

    // Two processors: the pool must not lose to a single encoder there.
    const int small_pairs = setup.quick ? 1 : std::max(3, setup.runs);
    const std::vector<std::string> two = {"taskset", "-c", "0,1"};
    bench_progress(bench_format("the same on two processors (taskset -c 0,1), %d pairs each", small_pairs));
    const flac_tool ours_two{prefixed(ours.command, two), ours_out};
    const flac_tool theirs_two{prefixed(parallel_flac(wav, theirs_out, 2).command, two), theirs_out};
    flac_tool one_worker = cdaconv_flac(setup, setup.album_cue, ours_out + "-one");
    one_worker.command = prefixed(one_worker.command, two);
    one_worker.command.env = {"CDA_FLAC_WORKERS=1"};
    const pair_figures on_two = run_pairs(setup, ours_two, theirs_two, small_pairs);
    const pair_figures against_one = run_pairs(setup, ours_two, one_worker, small_pairs);
    if (!on_two.error.empty() || !against_one.error.empty()) {
        report.failure(on_two.error.empty() ? against_one.error : on_two.error);
    } else {
        report.line(pair_line("On two processors, cdaconv and flac -5 with xargs -P2", on_two));
        report.line(pair_line("On two processors, cdaconv's encoder pool and one encoder (CDA_FLAC_WORKERS=1)",
                              against_one));
        report.target("--all --format flac on 2 CPUs (taskset -c 0,1), encoder pool vs one encoder (paired): "
                      "goal 1.0 x or more",
                      bench_spread_of(against_one.ratios).median >= 1.0,
                      bench_format("%.3f x", bench_spread_of(against_one.ratios).median));
    }

    // Peak memory: the whole 74-minute disc against a 1-minute one. A child
    // forked from this program counts this program's pages until it execs,
    // so GNU time, small, starts cdaconv and reports cdaconv's own peak.
    bench_progress("cdaconv --all --format flac peak memory, 74- and 1-minute discs");
    double peak[2] = {0, 0};
    const std::string discs[2] = {setup.album_cue, setup.short_cue};
    const std::string peak_file = setup.work + "/flac-peak.txt";
    for (int round = 0; round < (setup.quick ? 1 : std::max(3, setup.runs)); ++round)
        for (int d = 0; d < 2; ++d) {
            const flac_tool tool = cdaconv_flac(setup, discs[d], ours_out);
            const bench_command timed = prefixed(tool.command, {"/usr/bin/time", "-f", "%M", "-o", peak_file});
            fs::create_directories(ours_out);
            const bench_run run = bench_execute(timed, setup.err_file());
            fs::remove_all(ours_out);
            std::ifstream in(peak_file);
            long kib = 0;
            if (!run.ok || !(in >> kib) || kib <= 0) {
                report.failure(bench_command_text(timed) + bench_format(": exit %d: ", run.status) + run.err);
                return;
            }
            peak[d] = std::max(peak[d], static_cast<double>(kib) / 1024.0);
        }
    report.line(bench_format("Peak resident set of cdaconv --all --format flac: %.1f MiB for the %.0f-minute disc, "
                             "%.1f MiB for a 1-minute one.",
                             peak[0], setup.long_sectors / (75.0 * 60), peak[1]));
    report.target("--all --format flac peak memory, whole disc vs a 1-minute disc: goal within 2 x",
                  peak[0] <= 2 * peak[1], bench_format("%.2f x", peak[0] / peak[1]));
    fs::remove_all(wav);
}
