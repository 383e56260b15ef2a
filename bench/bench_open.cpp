// What opening a track costs: microseconds per open through cda.plg against
// the same drive work done with libcdio alone; the same as whole programs
// (cdaconv --info against cd-info); and instructions per open from callgrind,
// split into the drive access, libdca's parser set-up and the header scan.
#include <sstream>

#include "bench/bench_callgrind.h"
#include "bench/bench_process.h"
#include "bench/bench_report.h"
#include "bench/bench_stats.h"
#include "platform/cd_geometry.h"

namespace {

// Passed to cda_bench_tasks as COUNT for both the plug-in loop and the libcdio loop; run_loop
// requires the same number back.
constexpr int timed_opens = 1000;
// Opens counted under callgrind beyond a baseline run; the difference of
// the two runs is the cost of this many opens, start-up and first-use costs
// cancelled out.
constexpr int profiled_opens = 10;

// The plug-in tasks get this path and find the image through the D: entry in the child's
// environment; the floor tasks get the image's path itself.
const char* const track = "D:\\Track01.cda";

// The figures are microseconds per open. They may be shown only when ok is set: a line that breaks
// off halfway can leave some of them filled.
struct loop_times {
    bool ok = false;
    double median = 0, min = 0, max = 0;
};

// Runs "cda_bench_tasks TASK ARG COUNT" and reads "LABEL COUNT MEDIAN MIN MAX".
loop_times run_loop(const bench_setup& setup, const char* task, const std::string& argument, int count,
                    std::string& error)
{
    const bench_command command{.argv = {setup.tool("cda_bench_tasks"), task, argument, std::to_string(count)},
                                .env = {bench_drive_mapping('D', setup.long_cue)},
                                .capture_out = true};
    const bench_run run = bench_execute(command, setup.err_file());
    loop_times times;
    std::istringstream out(run.out);
    std::string label;
    int counted = 0;
    // The child may exit with status 0 and still print something else, so all five words must
    // parse and the count must equal the one asked for. error is written only on failure, so a
    // later success keeps the message of an earlier loop.
    if (run.ok && out >> label >> counted >> times.median >> times.min >> times.max && counted == count)
        times.ok = true;
    else
        error = bench_command_text(command) + ": " + (run.ok ? "unexpected output: " + run.out : run.err);
    return times;
}

bool profile_opens(const bench_setup& setup, const char* task, const std::string& argument, int count,
                   callgrind_profile& profile, std::string& error)
{
    const bench_command command{.argv = {setup.tool("cda_bench_tasks"), task, argument, std::to_string(count)},
                                .env = {bench_drive_mapping('D', setup.long_cue)}};
    // The task and count in the name keep the four profiles of the open section apart, as in
    // callgrind.open.1 and callgrind.open.11.
    return profile.record(command, setup.work + "/callgrind." + task + "." + std::to_string(count), setup.err_file(),
                          error);
}

// Times three whole programs in turn and appends a row for each to the caller's table. Rows are
// added only after every round has succeeded, so a failing program leaves none of the three, while
// the rows already in the table stay.
void process_rows(const bench_setup& setup, bench_report& report, std::vector<std::vector<std::string>>& rows)
{
    const bench_command programs[] = {
        {.argv = {setup.tool("cdaconv"), "--info", "--drive", "D:=" + setup.long_cue, "D:"}, .env = {}},
        {.argv = {setup.tool("cdaconv"), "--info", "--drive", "D:=" + setup.long_cue, track}, .env = {}},
        {.argv = {"cd-info", "--no-header", "--no-device-info", "--no-disc-mode", "--no-analyze", "-q", "--no-cddb",
                  "-c", setup.long_cue},
         .env = {}},
    };
    const char* names[] = {"cdaconv --info D: (program: load, read the disc, list it)",
                           "cdaconv --info of the track (reads all of it for its checksums)",
                           "cd-info on the image (program)"};
    // programs, names and seconds share one index and must keep the same order; index 0 is also
    // the one judged against the 50 ms goal.
    constexpr int count = 3;
    std::vector<double> seconds[count];
    // One run of each program per round spreads a busy spell of the machine over all three; 5 runs
    // in the setup give 20 rounds.
    for (int round = 0; round < setup.runs * 4; ++round)
        for (int p = 0; p < count; ++p) {
            const bench_run run = bench_execute(programs[p], setup.err_file());
            if (!run.ok) {
                report.failure(bench_command_text(programs[p]) + ": " + run.err);
                return;
            }
            // Kept in microseconds to match the table; the goal below divides by 1000, so a median
            // of 42000 is judged as 42.0 ms.
            seconds[p].push_back(run.seconds * 1e6);
        }
    for (int p = 0; p < count; ++p) {
        const bench_spread s = bench_spread_of(seconds[p]);
        rows.push_back({names[p], bench_format("%.0f (%.0f to %.0f)", s.median, s.min, s.max)});
    }
    const double disc_ms = bench_spread_of(seconds[0]).median / 1000.0;
    report.target("cdaconv --info D: below 50 ms on an image (median)", disc_ms < 50.0,
                  bench_format("%.1f ms", disc_ms));
}

}  // namespace

void bench_open_section(const bench_setup& setup, bench_report& report)
{
    bench_progress("opening the track: timed loops, programs, callgrind");
    // 333000 sectors at 75 * 60 a minute give 74 minutes, and the 22500 of --short give 5.
    report.heading(bench_format("Open cost: probe, open and close of the %.0f-minute track on its image",
                                setup.long_sectors / (cd_sectors_per_second * 60.0)));
    std::string error;
    const loop_times opens = run_loop(setup, "open", track, timed_opens, error);
    const loop_times floor = run_loop(setup, "floor", setup.long_cue, timed_opens, error);
    std::vector<std::vector<std::string>> rows;
    if (opens.ok)
        rows.push_back({"av_open_input_file + av_close_input_file through cda.plg",
                        bench_format("%.1f (%.1f to %.1f)", opens.median, opens.min, opens.max)});
    if (floor.ok)
        rows.push_back({"libcdio alone: 2 opens with TOC, one 8-sector read",
                        bench_format("%.1f (%.1f to %.1f)", floor.median, floor.min, floor.max)});
    process_rows(setup, report, rows);
    report.line(bench_format("Microseconds: in-process loops of %d opens, median (min to max); whole programs "
                             "%d runs each, alternating.",
                             timed_opens, setup.runs * 4));
    report.line("");
    report.table({"what", "microseconds"}, rows);
    // A failed loop only loses its row and its goal; the instruction counts below are still
    // attempted.
    if (!error.empty())
        report.failure(error);
    if (opens.ok)
        report.target("an open below 1 ms on an image", opens.median < 1000, bench_format("%.0f us", opens.median));
    report.line("");

    callgrind_profile base, more, floor_base, floor_more;
    // The first recording that fails stops the chain, and error then holds its reason. The
    // differences below need both runs of a pair, so no partial table is printed.
    if (!profile_opens(setup, "open", track, 1, base, error) ||
        !profile_opens(setup, "open", track, 1 + profiled_opens, more, error) ||
        !profile_opens(setup, "floor", setup.long_cue, 1, floor_base, error) ||
        !profile_opens(setup, "floor", setup.long_cue, 1 + profiled_opens, floor_more, error)) {
        report.failure(error);
        return;
    }
    auto per_open = [&](const std::string& function) {
        // With a start-up cost S and a cost c per open, the two runs count S + c and S + 11c; the
        // difference over 10 is c. The division drops any fraction.
        return (more.inclusive(function) - base.inclusive(function)) / profiled_opens;
    };
    const long long total = per_open("av_open_input_file");
    const long long header = per_open("cda_read_header");
    const long long drive_open = per_open("cd_track_reader::open_track");
    const long long sectors = per_open("cd_track_reader::read_sectors");
    const long long release = per_open("cdio_destroy");
    const long long parser = per_open("dca_init") + per_open("dca_free");
    // The inclusive count of cda_detect_dts contains the calls it makes, so the sector read and
    // the parser set-up are taken off: 900000 - 500000 - 150000 would leave 250000. This holds
    // only while an open makes those calls nowhere else.
    const long long scan = per_open("cda_detect_dts") - sectors - parser;
    const long long floor_total =
        (floor_more.inclusive("bench_task_floor") - floor_base.inclusive("bench_task_floor")) / profiled_opens;
    // Shares are of av_open_input_file, even for the close and libcdio rows, which lie outside it.
    // A parent row contains the indented ones below it, so the column does not add up to 100 %. A
    // total of zero prints a dash instead of dividing by it.
    auto row = [&](const std::string& what, long long cost) {
        return std::vector<std::string>{what, bench_format("%lld", cost),
                                        total > 0 ? bench_format("%.1f %%", 100.0 * static_cast<double>(cost) / static_cast<double>(total)) : "-"};
    };
    report.line(bench_format("Instructions per open (callgrind, inclusive; %d more opens than a baseline run, "
                             "divided by %d):",
                             profiled_opens, profiled_opens));
    report.line("");
    report.table({"part", "instructions", "share"},
                 {row("av_open_input_file: probe, track file, open", total),
                  row("  the framework's byte stream on the track file", per_open("byte_io_open")),
                  row("  cda_read_header, the plug-in's open", header),
                  row("    two drive opens with their TOC requests", drive_open),
                  row("    the eight-sector read", sectors),
                  row("    drive releases", release),
                  row("    dca_init + dca_free", parser),
                  row("    the header scan", scan),
                  row("      of it dca_syncinfo", per_open("dca_syncinfo")),
                  row("av_close_input_file", per_open("av_close_input_file")),
                  row("libcdio alone: the same drive work", floor_total)});
    report.target("an open below 2 million instructions", total > 0 && total < 2000000,
                  bench_format("%lld", total));
}

void bench_packet_section(const bench_setup& setup, bench_report& report)
{
    bench_progress("reading the 1-minute track under callgrind");
    report.heading("Read path: instructions per packet (callgrind, the 1-minute track read and decoded whole)");
    const bench_command command{.argv = {setup.tool("cda_bench_tasks"), "read", track},
                                .env = {bench_drive_mapping('D', setup.short_cue)}};
    callgrind_profile profile;
    std::string error;
    if (!profile.record(command, setup.work + "/callgrind.read", setup.err_file(), error)) {
        report.failure(error);
        return;
    }
    std::istringstream out(profile.program_output());
    std::string word;
    long long packets = 0, bytes = 0;
    // The program's own output gives the divisor, so a count of zero or less has to stop here
    // before per_packet divides by it.
    if (!(out >> word >> packets >> word >> bytes) || packets <= 0) {
        report.failure("cda_bench_tasks read printed " + profile.program_output());
        return;
    }
    // Whole-run totals are divided without a baseline run, so one-time costs inside a function are
    // spread over the packets. At 4 sectors a packet, the 4500 sectors make 1125 packets.
    auto per_packet = [&](const std::string& function) { return profile.inclusive(function) / packets; };
    const long long read_packet = per_packet("cda_read_packet");
    const long long allocation = per_packet("av_new_packet");
    const long long drive = per_packet("cd_track_reader::read_sectors");
    const long long own = read_packet - allocation - drive;
    const long long copy = per_packet("cda_audio_decode");
    auto row = [](const std::string& what, long long cost) {
        return std::vector<std::string>{what, bench_format("%lld", cost)};
    };
    report.line(bench_format("%lld packets, %lld bytes decoded.", packets, bytes));
    report.line("");
    report.table({"per packet", "instructions"},
                 {row("av_read_packet (framework)", per_packet("av_read_packet")),
                  row("  cda_read_packet", read_packet),
                  row("    av_new_packet: the one allocation", allocation),
                  row("    cd_track_reader::read_sectors: the one device request", drive),
                  row("      of it cdio_read_audio_sectors (libcdio)", per_packet("cdio_read_audio_sectors")),
                  row("    the demuxer's own work", own),
                  row("av_free_packet", per_packet("av_free_packet")),
                  row("avcodec_decode_audio2 (framework)", per_packet("avcodec_decode_audio2")),
                  row("  cda_audio_decode: the one block copy of 9,408 bytes", copy)});
    // Multiplying by ten avoids a rounded division: against a copy of 1000 instructions, 99 passes
    // and 100 does not. A negative remainder means more was taken off than cda_read_packet
    // contained, so it counts as missed.
    report.target("the demuxer copies nothing: its own work below a tenth of one packet copy",
                  copy > 0 && own >= 0 && own * 10 < copy, bench_format("%lld against %lld", own, copy));
}
