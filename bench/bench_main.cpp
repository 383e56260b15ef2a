// cda_bench: rip speed, open cost, memory and DTS decoding of cda.plg and its
// framework, each beside the machine's own limit and the programs a user
// would use instead, all measured in this run. Prints a Markdown report.
//
//   cda_bench [--short] [--runs N] [--work DIR] [--fixtures DIR]
//
// --short runs every row once on a 5-minute image (under a minute; CI runs
// it to see the bench run to its end). The exit status is 0 when every row
// was measured, met or missed, and 1 when one could not be.
//
// The programs of the build are found beside cda_bench; dd, cd-read,
// cd-info, ffmpeg, valgrind and callgrind_annotate on the PATH.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/bench_disc.h"
#include "bench/bench_report.h"

namespace {

constexpr uint32_t long_track_sectors = 333000;  // 74 minutes
constexpr uint32_t short_track_sectors = 4500;   // 1 minute
constexpr uint32_t quick_long_track_sectors = 22500;  // 5 minutes, for --short

std::string program_folder()
{
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0)
        return ".";
    std::string text(path, static_cast<size_t>(size));
    return text.substr(0, text.rfind('/'));
}

std::string cpu_model()
{
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown CPU";
}

std::string machine_line()
{
    utsname names{};
    uname(&names);
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    return bench_format("Run of %s on %ld CPUs (nproc), %s, %.1f GiB memory, Linux %s.", date,
                        sysconf(_SC_NPROCESSORS_ONLN), cpu_model().c_str(),
                        static_cast<double>(pages) * static_cast<double>(page) / (1 << 30), names.release);
}

int usage()
{
    std::fprintf(stderr, "usage: cda_bench [--short] [--runs N] [--work DIR] [--fixtures DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bench_setup setup;
    setup.build = program_folder();
    setup.work = "/dev/shm/cda-bench";
    setup.fixtures = CDA_BENCH_FIXTURE_DIR;
    bool runs_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--short") {
            setup.quick = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        runs_given = runs_given || option == "--runs";
        if (option == "--runs")
            setup.runs = std::atoi(argv[++i]);
        else if (option == "--work")
            setup.work = argv[++i];
        else if (option == "--fixtures")
            setup.fixtures = argv[++i];
        else
            return usage();
    }
    if (setup.quick && !runs_given)
        setup.runs = 1;
    if (setup.runs < 1)
        return usage();
    mkdir(setup.work.c_str(), 0755);
    setup.long_cue = setup.work + "/track-74min.cue";
    setup.short_cue = setup.work + "/track-1min.cue";
    setup.long_sectors = setup.quick ? quick_long_track_sectors : long_track_sectors;
    setup.short_sectors = short_track_sectors;

    bench_progress("writing the disc images into " + setup.work);
    for (const auto& [cue, sectors] : {std::pair{setup.long_cue, setup.long_sectors},
                                       std::pair{setup.short_cue, setup.short_sectors}}) {
        if (const std::string error = bench_write_disc(cue, sectors); !error.empty()) {
            std::fprintf(stderr, "cda_bench: %s\n", error.c_str());
            return 1;
        }
    }

    setup.album_cue = setup.work + "/album-74min.cue";
    if (const std::string error = bench_write_album_cue(setup.album_cue, setup.long_cue, setup.long_sectors, 15);
        !error.empty()) {
        std::fprintf(stderr, "cda_bench: %s\n", error.c_str());
        return 1;
    }

    bench_report report;
    report.line(machine_line());
    if (setup.quick)
        report.line("The short form (--short): every row once on a 5-minute image; its figures are not judged.");
    bench_rip_section(setup, report);
    bench_model_section(setup, report);
    bench_open_section(setup, report);
    bench_packet_section(setup, report);
    bench_dts_section(setup, report);
    bench_offset_section(setup, report);
    bench_flac_section(setup, report);
    report.print();

    for (const char* image : {"/track-74min", "/track-1min"})
        for (const char* suffix : {".cue", ".bin"})
            unlink((setup.work + image + suffix).c_str());
    unlink(setup.album_cue.c_str());
    return report.failures() > 0 ? 1 : 0;
}
