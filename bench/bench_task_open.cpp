// Open cost: av_open_input_file/av_close_input_file through cda.plg, and the
// same drive work done with libcdio alone, in microseconds per open.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include "bench/bench_tasks.h"
#include "framework/framework_host.h"

namespace {

using bench_clock = std::chrono::steady_clock;

// Needs at least one value, which the callers' count check ensures, and sorts the caller's vector
// in place. An even count takes the upper of the middle two: of four values, the third.
void print_times(const char* label, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    std::printf("%s %zu %.2f %.2f %.2f\n", label, micros.size(), micros[micros.size() / 2], micros.front(),
                micros.back());
}

// A missing or non-numeric count becomes 0 and is refused. A count of 1 or more also proves that
// argv[2] is there, so the callers use it without a check of their own.
int count_argument(int argc, char** argv)
{
    const int count = argc > 3 ? std::atoi(argv[3]) : 0;
    if (count < 1)
        std::fprintf(stderr, "cda_bench_tasks: %s wants a count of at least 1\n", argv[1]);
    return count;
}

// One open and close of the track; false when it does not open.
bool open_once(const char* track)
{
    AVFormatContext* format = nullptr;
    if (av_open_input_file(&format, track, nullptr, 0, nullptr) < 0)
        return false;
    av_close_input_file(format);
    return true;
}

// Drops libcdio's messages, so that printing them takes no time inside the measured loop.
void quiet_log(cdio_log_level_t, const char[]) {}

// What the open asks of the drive: open and table of contents, twice, and
// the first eight sectors once.
bool drive_work_once(const char* image, uint8_t* sectors)
{
    for (int pass = 0; pass < 2; ++pass) {
        CdIo_t* cdio = cdio_open(image, DRIVER_UNKNOWN);
        if (cdio == nullptr)
            return false;
        const track_t first = cdio_get_first_track_num(cdio);
        const track_t tracks = cdio_get_num_tracks(cdio);
        lsn_t sum = 0;
        // Runs one step past the last track to ask for the lead-out: 15 tracks make 16 queries.
        for (int i = 0; i <= tracks; ++i)
            sum += cdio_get_track_lsn(cdio, i < tracks ? track_t(first + i) : track_t(CDIO_CDROM_LEADOUT_TRACK));
        bool ok = sum >= 0;
        // The buffer must hold eight raw sectors, 18,816 bytes; a bad sum skips the read.
        if (ok && pass == 0)
            ok = cdio_read_audio_sectors(cdio, sectors, cdio_get_track_lsn(cdio, first), 8) == DRIVER_OP_SUCCESS;
        // Closed before the result is tested, so a failed pass leaves no drive open.
        cdio_destroy(cdio);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

int bench_task_open(int argc, char** argv)
{
    const int count = count_argument(argc, argv);
    if (count < 1 || !bench_load_plugin(argv[0]))
        return 2;
    const char* track = argv[2];
    // Keeps first-time costs out of the figures and names the track when it does not open; a
    // failure inside the loop ends the task without a message.
    if (!open_once(track)) {
        std::fprintf(stderr, "cda_bench_tasks: %s does not open\n", track);
        return 1;
    }
    std::vector<double> micros;
    for (int i = 0; i < count; ++i) {
        const auto start = bench_clock::now();
        if (!open_once(track))
            return 1;
        micros.push_back(std::chrono::duration<double, std::micro>(bench_clock::now() - start).count());
    }
    print_times("opens", micros);
    return 0;
}

// Loads no plug-in, as libcdio opens the image directly: argv[2] is the image's path here, not a
// track name.
int bench_task_floor(int argc, char** argv)
{
    const int count = count_argument(argc, argv);
    if (count < 1)
        return 2;
    // Set before the first cdio_open, so the uncounted pass is quiet too.
    cdio_log_set_handler(quiet_log);
    const char* image = argv[2];
    static uint8_t sectors[8 * CDIO_CD_FRAMESIZE_RAW];
    if (!drive_work_once(image, sectors)) {
        std::fprintf(stderr, "cda_bench_tasks: %s cannot be read\n", image);
        return 1;
    }
    std::vector<double> micros;
    for (int i = 0; i < count; ++i) {
        const auto start = bench_clock::now();
        if (!drive_work_once(image, sectors))
            return 1;
        micros.push_back(std::chrono::duration<double, std::micro>(bench_clock::now() - start).count());
    }
    print_times("floor", micros);
    return 0;
}
