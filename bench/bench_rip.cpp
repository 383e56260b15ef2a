// Ripping a whole track from a BIN/CUE image to a RAM-backed folder: cdaconv
// through cda.plg against dd copying the same bytes, cd-read reading them
// through libcdio and ffmpeg turning the raw PCM into a WAV; and the peak
// memory of each, for a 1-minute and a 74-minute track.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "bench/bench_disc.h"
#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/bench_stats.h"
#include "platform/cd_geometry.h"

namespace {

// Times each program on the same image in interleaved rounds, then reruns cdaconv against dd in
// back-to-back pairs, and turns both into table rows and targets. rip_tools builds the command
// list for one image, measure runs it and keeps time and peak memory, and paired_ratios gives the
// ratios the 0.95 targets rest on. Position in the list ties them together: 0 is dd, 1 cdaconv, 2
// and 3 the peers, and the figures come back in the same order. A program that fails carries an
// error text, and its row is left out.
constexpr double mib = 1024.0 * 1024.0;
// A double, so that dividing a whole sector count by it keeps the fraction: at 75 sectors a second
// it is 4500, and 6750 sectors print as 1.5 minutes.
constexpr double sectors_per_minute = cd_sectors_per_second * 60.0;
// rip_tools: dd, cdaconv, then the peers; the rows after them explain.
constexpr size_t peer_tools_end = 4;

// The output decides how measure checks a run: a file is compared with the image and then deleted,
// while an empty name sends the captured standard output to check_count. A folder, named with a
// trailing slash, is for paired_ratios, which creates and removes it; measure does neither.
struct rip_tool {
    std::string name;
    bench_command command;
    std::string output;  // the file it writes; empty when it reports "packets N bytes B" instead
};

// The sector count goes to cd-read alone, which is told where to start and how much to read; the
// others take the whole image or find the track through the cue sheet. The out folder must exist
// before the commands run.
std::vector<rip_tool> rip_tools(const bench_setup& setup, const std::string& cue, uint32_t sectors)
{
    const std::string bin = bench_bin_path(cue);
    const std::string out = setup.work + "/out";
    // Raw s16le has no header, so ffmpeg must be told the rate and the channels. In the cat row
    // the paths arrive as $0 and $1 instead of being pasted into the script, so spaces in them do
    // no harm, and exec turns the shell itself into cat.
    return {
        {"dd bs=1M (copy of the same bytes)",
         {.argv = {"dd", "if=" + bin, "of=" + out + "/dd.raw", "bs=1M", "status=none"}, .env = {}},
         out + "/dd.raw"},
        {"cdaconv, cda.plg (track to WAV)",
         {.argv = {setup.tool("cdaconv"), "-q", "-y", "--drive", "D:=" + cue, "D:\\Track01.cda",
                   out + "/cdaconv.wav"},
          .env = {}},
         out + "/cdaconv.wav"},
        {"cd-read -m audio (libcdio-utils)",
         {.argv = {"cd-read", "--no-header", "-m", "audio", "-c", cue, "-s", "0", "-n", std::to_string(sectors),
                   "-o", out + "/cd-read.raw"},
          .env = {}},
         out + "/cd-read.raw"},
        {"ffmpeg s16le to WAV",
         {.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "s16le", "-ar", std::to_string(cd_sample_rate),
                   "-ac", "2", "-i", bin, out + "/ffmpeg.wav"},
          .env = {}},
         out + "/ffmpeg.wav"},
        // The machine's upper row: the kernel copies the file on its own.
        {"cat (the kernel's own copy)",
         {.argv = {"sh", "-c", "exec cat \"$0\" >\"$1\"", bin, out + "/cat.raw"}, .env = {}},
         out + "/cat.raw"},
        // Where the time goes: the same copy made with cdaconv's system calls
        // (the plug-in reads the image in 256 KiB steps, cdaconv writes 512 KiB
        // blocks), and the plug-in's read path with nothing written.
        {"dd ibs=256K obs=512K (cdaconv's read and write sizes)",
         {.argv = {"dd", "if=" + bin, "of=" + out + "/dd-blocks.raw", "ibs=256K", "obs=512K", "status=none"},
          .env = {}},
         out + "/dd-blocks.raw"},
        {"cda.plg read + cda_audio decode, nothing written",
         {.argv = {setup.tool("cda_bench_tasks"), "read", "D:\\Track01.cda"},
          .env = {bench_drive_mapping('D', cue)},
          .capture_out = true},
         ""},
    };
}

// Rips and dd copies of the same bytes back to back, the order alternating
// from pair to pair, outputs removed between runs: dd's time over the rip's
// for each pair. A busy machine slows both runs of a pair alike. An output
// that ends in a slash is a folder, made before the run.
std::vector<double> paired_ratios(const bench_setup& setup, const rip_tool& yardstick, const rip_tool& ours,
                                  int pairs, std::string& error)
{
    const rip_tool* tools[2] = {&yardstick, &ours};
    std::vector<double> ratios;
    // The error must be empty on entry or no pair runs. After a failure the ratios cover only the
    // pairs before it, so the caller looks at the error first.
    for (int pair = 0; pair < pairs && error.empty(); ++pair) {
        double seconds[2] = {0, 0};  // dd, cdaconv
        for (int k = 0; k < 2; ++k) {
            // k is the place in the pair, t the tool. In pair 0, k = 0 gives t = 1, so cdaconv
            // goes first and dd second; in pair 1 it is the other way round. Times are stored by
            // t, so seconds[0] is dd's in either order.
            const size_t t = (pair % 2 == 0) == (k == 0) ? 1 : 0;
            if (tools[t]->output.ends_with('/'))
                std::filesystem::create_directories(tools[t]->output);
            const bench_run run = bench_execute(tools[t]->command, setup.err_file());
            // Takes a file or a whole folder, and a path that was never written is no error. It
            // stands before the status test so that a failed run leaves no partial output behind.
            std::filesystem::remove_all(tools[t]->output);
            if (!run.ok) {
                error = bench_command_text(tools[t]->command) + bench_format(": exit %d: ", run.status) + run.err;
                // Leaves the inner loop only; the error text then ends the outer one.
                break;
            }
            seconds[t] = run.seconds;
        }
        // Above 1 means the rip was faster: dd at 0.50 s against 0.40 s gives 1.25. A pair with a
        // failed half is dropped, and with it the zero time that would be the divisor.
        if (error.empty())
            ratios.push_back(seconds[0] / seconds[1]);
    }
    return ratios;
}

// The output holds the track's bytes: its size is theirs plus at most a
// header and a trailing chunk of tags (4 KiB together), and the image's
// last 64 KiB are among its last 68 KiB.
std::string check_output(const std::string& output, const std::string& bin, uint64_t bytes)
{
    struct stat info{};
    if (stat(output.c_str(), &info) != 0)
        return "no output file";
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // A one-minute track of 10,584,000 bytes allows outputs from that size up to 10,588,096, so a
    // raw copy and a WAV with its header both pass.
    if (size < bytes || size > bytes + 4096)
        return bench_format("output of %llu bytes for %llu", static_cast<unsigned long long>(size),
                            static_cast<unsigned long long>(bytes));
    // The slack is the same 4096 as in the size test: whatever follows the audio in the output,
    // the image's tail still lies wholly inside the 69,632 bytes read.
    const std::streamoff tail = 65536, slack = 4096;
    std::vector<char> a(tail + slack), b(tail);
    std::ifstream out_file(output, std::ios::binary), bin_file(bin, std::ios::binary);
    // Both seeks count back from the end. An output shorter than the 68 KiB window makes the seek
    // fail and then the read, so the check needs a track at least that long.
    out_file.seekg(-(tail + slack), std::ios::end);
    bin_file.seekg(-tail, std::ios::end);
    if (!out_file.read(a.data(), tail + slack) || !bin_file.read(b.data(), tail) ||
        std::search(a.begin(), a.end(), b.begin(), b.end()) == a.end())
        return "output does not end with the track's last bytes";
    return {};
}

// "packets N bytes B": B must be the track's bytes.
std::string check_count(const std::string& out, uint64_t bytes)
{
    unsigned long long packets = 0, counted = 0;
    // A result other than 2 covers empty output and text that begins differently. The packet count
    // is parsed only to get at the bytes after it.
    if (std::sscanf(out.c_str(), "packets %llu bytes %llu", &packets, &counted) != 2 || counted != bytes)
        return "decoded " + out + " for " + std::to_string(bytes) + " bytes";
    return {};
}

// The two vectors grow together, one entry for each good run. Entries from rounds before a failure
// stay, so the error is what tells whether a row may be built.
struct tool_figures {
    std::vector<double> seconds;
    std::vector<double> rss_kib;
    std::string error;
};

// Every tool once per round, rounds alternating, outputs removed between runs.
std::vector<tool_figures> measure(const bench_setup& setup, const std::vector<rip_tool>& tools,
                                  const std::string& cue, uint64_t bytes, int runs)
{
    std::vector<tool_figures> figures(tools.size());
    for (int round = 0; round < runs; ++round) {
        for (size_t t = 0; t < tools.size(); ++t) {
            // A program that failed once is left out of the later rounds; the others go on.
            if (!figures[t].error.empty())
                continue;
            const bench_run run = bench_execute(tools[t].command, setup.err_file());
            std::string problem = run.ok ? "" : bench_format("exit %d: ", run.status) + run.err;
            // Contents are compared in the first round only; later rounds rest on the exit status.
            if (problem.empty() && round == 0)
                problem = tools[t].output.empty()
                              ? check_count(run.out, bytes)
                              : check_output(tools[t].output, bench_bin_path(cue), bytes);
            // Has to follow the check, which reads the file, and runs after a failure too. The
            // folder is in memory, and a 74-minute track takes about 747 MiB there.
            if (!tools[t].output.empty())
                unlink(tools[t].output.c_str());
            if (!problem.empty()) {
                figures[t].error = bench_command_text(tools[t].command) + ": " + problem;
                continue;
            }
            figures[t].seconds.push_back(run.seconds);
            figures[t].rss_kib.push_back(static_cast<double>(run.max_rss_kib));
        }
    }
    return figures;
}

}  // namespace

// All rounds for both tracks are run before the first heading is written; the pairs follow the
// throughput table. A failed program costs its own rows and targets, while unreadable images end
// the section at once.
void bench_rip_section(const bench_setup& setup, bench_report& report)
{
    // Makes one level only, so the work folder must be there already; an out folder left from
    // before is no obstacle.
    mkdir((setup.work + "/out").c_str(), 0755);
    uint64_t long_size = 0, short_size = 0;
    // Comes before any timing, because the heading promises an image in memory. The sizes filled
    // in here are also what the outputs are checked against.
    if (!bench_warm_file(bench_bin_path(setup.long_cue), long_size) ||
        !bench_warm_file(bench_bin_path(setup.short_cue), short_size)) {
        report.failure("the benchmark images cannot be read");
        return;
    }
    const double long_bytes = static_cast<double>(long_size);
    const auto long_tools = rip_tools(setup, setup.long_cue, setup.long_sectors);
    bench_progress(bench_format("ripping the %u-sector track, %d rounds of %zu tools", setup.long_sectors,
                                setup.runs, long_tools.size()));
    const auto long_figures = measure(setup, long_tools, setup.long_cue, long_size, setup.runs);
    bench_progress(bench_format("ripping the %u-sector track", setup.short_sectors));
    // The short track's list is a temporary: it has the same programs in the same order as
    // long_tools, so index t means the same one in both sets of figures.
    const auto short_figures =
        measure(setup, rip_tools(setup, setup.short_cue, setup.short_sectors), setup.short_cue, short_size, setup.runs);

    report.heading(bench_format("Rip throughput: one %.1f-minute track (%u sectors, %.1f MiB), image in memory, "
                                "output to %s",
                                setup.long_sectors / sectors_per_minute, setup.long_sectors, long_bytes / mib,
                                setup.work.c_str()));
    report.line(bench_format("Wall time from start to exit of each program, %d alternating rounds; "
                             "median (min to max).",
                             setup.runs));
    report.line("");
    std::vector<std::vector<std::string>> rows;
    // Zero when dd has no good run; the last column then reads 0.00 for the others.
    const double dd_median = long_figures[0].seconds.empty() ? 0 : bench_spread_of(long_figures[0].seconds).median;
    // Holds an entry only for programs without an error, so count() later asks whether there is a
    // figure at all.
    std::map<std::string, double> ratio;
    for (size_t t = 0; t < long_tools.size(); ++t) {
        if (!long_figures[t].error.empty()) {
            report.failure(long_figures[t].error);
            continue;
        }
        const bench_spread s = bench_spread_of(long_figures[t].seconds);
        // The bytes are the same, so throughputs compare as times turned over: dd at 0.300 s and a
        // program at 0.400 s give 0.75.
        ratio[long_tools[t].name] = dd_median > 0 ? dd_median / s.median : 0;
        // For 783,216,000 bytes, 74 minutes of CD audio, a median of 0.5 s gives 1494 MiB/s and,
        // at 176,400 bytes a second, 8880x.
        rows.push_back({long_tools[t].name, bench_format("%.3f (%.3f to %.3f)", s.median, s.min, s.max),
                        bench_format("%.0f", long_bytes / mib / s.median),
                        bench_format("%.0fx", long_bytes / cd_bytes_per_second / s.median),
                        bench_format("%.2f", ratio[long_tools[t].name])});
    }
    report.table({"program", "seconds", "MiB/s", "CD speed", "throughput / dd"}, rows);
    const std::string ours = long_tools[1].name;
    // Five runs still give 11 pairs, twenty runs give 20. With 3 or 11 the median is the ratio of
    // one real pair, not a mean of two.
    const int pairs = setup.quick ? 3 : std::max(11, setup.runs);
    bench_progress(bench_format("ripping the long track in %d pairs with dd", pairs));
    std::string pair_error;
    const std::vector<double> pair_ratios = paired_ratios(setup, long_tools[0], long_tools[1], pairs, pair_error);
    if (!pair_error.empty()) {
        report.failure(pair_error);
    } else {
        const bench_spread p = bench_spread_of(pair_ratios);
        report.line("");
        report.line(bench_format("Paired: cdaconv and dd bs=1M back to back, %d pairs, the order alternating; "
                                 "dd's time over cdaconv's: median %.3f (%.3f to %.3f).",
                                 pairs, p.median, p.min, p.max));
        // The unrounded median is tested: 0.9496 prints as 0.950 x and still misses.
        report.target("one-track WAV rip, checksums on, vs dd bs=1M (paired): goal 0.95 x or more", p.median >= 0.95,
                      bench_format("%.3f x", p.median));
    }
    // The whole disc: the same image cut into 15 tracks, ripped with --all
    // into a folder of WAVs, against dd copying the image.
    const rip_tool album{"cdaconv --all, 15 tracks to WAV",
                         {.argv = {setup.tool("cdaconv"), "-q", "-y", "--drive", "D:=" + setup.album_cue, "--all",
                                   "D:", setup.work + "/out/album/"},
                          .env = {}},
                         setup.work + "/out/album/"};
    bench_progress(bench_format("ripping the 15-track disc with --all in %d pairs with dd", pairs));
    // paired_ratios runs nothing while its error is set, so a failure of the first pairs would
    // otherwise stop these as well.
    pair_error.clear();
    const std::vector<double> album_ratios = paired_ratios(setup, long_tools[0], album, pairs, pair_error);
    if (!pair_error.empty()) {
        report.failure(pair_error);
    } else {
        const bench_spread p = bench_spread_of(album_ratios);
        report.line(bench_format("Paired: cdaconv --all over the same image cut into 15 tracks, and dd bs=1M of the "
                                 "image, %d pairs; dd's time over cdaconv's: median %.3f (%.3f to %.3f).",
                                 pairs, p.median, p.min, p.max));
        report.target("--all WAV, whole disc, vs dd bs=1M of the image (paired): goal 0.95 x or more",
                      p.median >= 0.95, bench_format("%.3f x", p.median));
    }
    // Without dd's figure the ratios are all 0 and would turn into missed targets, so the
    // comparison is skipped. With it, dd cancels out: 0.75 against 0.50 just means the shorter
    // median time.
    if (ratio.count(ours) && ratio.count(long_tools[0].name)) {
        const double r = ratio[ours];
        // Starts after dd and cdaconv and stops before the explaining rows. A new row placed among
        // the first four shifts these indexes. The target's name is the text up to the first
        // space, such as "cd-read".
        for (size_t peer = 2; peer < peer_tools_end; ++peer)
            if (ratio.count(long_tools[peer].name))
                report.target("cdaconv faster than " + long_tools[peer].name.substr(0, long_tools[peer].name.find(' ')),
                              r > ratio[long_tools[peer].name],
                              bench_format("%.2f against %.2f of dd", r, ratio[long_tools[peer].name]));
    }

    report.heading("Peak memory while ripping (maximum resident set size of the process)");
    rows.clear();
    std::vector<double> ours_rss;
    for (size_t t = 0; t < long_tools.size(); ++t) {
        // Growth needs both lengths, so a failure in either drops the row.
        if (!long_figures[t].error.empty() || !short_figures[t].error.empty())
            continue;
        // The highest of the runs, not the median, since this is about the peak; 6144 KiB become
        // 6.00 MiB.
        const double small = bench_spread_of(short_figures[t].rss_kib).max / 1024.0;
        const double large = bench_spread_of(long_figures[t].rss_kib).max / 1024.0;
        rows.push_back({long_tools[t].name, bench_format("%.2f", small), bench_format("%.2f", large),
                        bench_format("%+.1f %%", (large - small) / small * 100.0)});
        if (t == 1)
            ours_rss = {small, large};
    }
    report.table({"program", bench_format("%.0f-minute track, MiB", setup.short_sectors / sectors_per_minute),
                  bench_format("%.0f-minute track, MiB", setup.long_sectors / sectors_per_minute), "growth"},
                 rows);
    // Empty when cdaconv failed on either track; both memory targets are then left out and the
    // failure lines speak for it.
    if (ours_rss.size() == 2) {
        const double small = ours_rss[0], large = ours_rss[1];
        report.target("WAV rip's peak memory: goal below 8 MiB for either track", std::max(small, large) < 8.0,
                      bench_format("%.2f and %.2f MiB", small, large));
        // Shrinking counts like growing: 6.00 MiB for the short track allows 5.40 to 6.60 for the
        // long one.
        report.target("WAV rip's peak memory flat in the length: goal within 10 % of the 1-minute track's",
                      std::abs(large - small) <= 0.1 * small,
                      bench_format("%+.1f %%", (large - small) / small * 100));
    }
    // The long track's errors were reported with the first table, so a program that fails on both
    // tracks counts as two failures.
    for (size_t t = 0; t < short_figures.size(); ++t)
        if (!short_figures[t].error.empty())
            report.failure(short_figures[t].error);
}
