// A preload library for the modelled drive: it stands in for the platform's
// drive in cdaconv and forwards every operation to the real one (a disc
// image in memory), but a raw read returns only when the modelled drive
// would have answered it: its command time after the request came, plus the
// transfer of its sectors at the modelled rate. The time is spent inside the
// call, on the thread that made it, so whatever the program does on its
// other threads meanwhile overlaps the drive's work as it would with a real
// drive; the drive answers one request at a time.
//
//   CDA_BENCH_MODEL_COMMAND  seconds a request costs besides its transfer
//   CDA_BENCH_MODEL_RATE     the transfer, in bytes a second
//   CDA_BENCH_MODEL_REPORT   at exit, one line for each thread kind (the
//                            program's main thread, or another: cdaconv's
//                            reader) and size of request:
//                            "main|other size N requests R first F last L",
//                            F the monotonic nanoseconds at which the first
//                            such request came, L those at which the last
//                            was answered
#include <dlfcn.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/cd_drive.h"

namespace {

struct request_size {
    long long requests = 0;
    long long first_ns = 0;
    long long last_ns = 0;
};

std::mutex drive_mutex;  // one drive: one request at a time
std::map<std::pair<bool, uint32_t>, request_size> sizes;  // (on the main thread, sectors)

double setting(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::atof(text) : fallback;
}

const double command_seconds = setting("CDA_BENCH_MODEL_COMMAND", 0.0005);
const double bytes_per_second = setting("CDA_BENCH_MODEL_RATE", 9.2e6);

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Returns at `deadline`: asleep until shortly before it, as a thread
// waiting for a drive is, then watching the clock, so that the sleep's
// wake-up latency does not add to every request. The thread's timer slack
// (50 us by default) would add as much again.
void wait_until(long long deadline)
{
    constexpr long long watched_ns = 200000;
    thread_local const bool exact = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)exact;
    if (const long long sleep_to = deadline - watched_ns; sleep_to > now_ns()) {
        const timespec at{static_cast<time_t>(sleep_to / 1000000000LL), static_cast<long>(sleep_to % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
    }
    while (now_ns() < deadline) {
    }
}

cd_drive real_drive()
{
    // cd_drive cd_platform_drive(), as the linker names it.
    static const cd_drive drive = [] {
        void* f = dlsym(RTLD_NEXT, "_Z17cd_platform_drivev");
        if (f == nullptr) {
            std::fprintf(stderr, "bench drive model: no platform drive behind it\n");
            std::abort();
        }
        return reinterpret_cast<cd_drive (*)()>(f)();
    }();
    return drive;
}

cd_drive_handle model_open(void*, const char* device_path, std::string* error)
{
    const cd_drive d = real_drive();
    return d.ops->open(d.env, device_path, error);
}

bool model_read_toc(void*, cd_drive_handle h, cd_toc* toc)
{
    const cd_drive d = real_drive();
    return d.ops->read_toc(d.env, h, toc);
}

bool model_read_raw(void*, cd_drive_handle h, uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered)
{
    std::lock_guard lock(drive_mutex);
    const long long start = now_ns();
    const cd_drive d = real_drive();
    // The image's bytes are copied while the modelled drive works.
    const bool read = d.ops->read_raw(d.env, h, sector, count, buffer, delivered);
    const double seconds = command_seconds + static_cast<double>(count) * cd_sector_bytes / bytes_per_second;
    const long long end = start + static_cast<long long>(seconds * 1e9);
    wait_until(end);
    request_size& size = sizes[{gettid() == getpid(), count}];
    if (size.requests++ == 0)
        size.first_ns = start;
    size.last_ns = end;
    return read;
}

void model_release(void*, cd_drive_handle h)
{
    const cd_drive d = real_drive();
    d.ops->release(d.env, h);
}

std::vector<std::string> model_notes(void*, cd_drive_handle h)
{
    const cd_drive d = real_drive();
    return d.ops->notes != nullptr ? d.ops->notes(d.env, h) : std::vector<std::string>{};
}

int64_t model_missing_sector(void*, cd_drive_handle h, uint32_t sector, uint32_t count)
{
    const cd_drive d = real_drive();
    return d.ops->missing_sector != nullptr ? d.ops->missing_sector(d.env, h, sector, count) : -1;
}

cd_disc_text model_text(void*, cd_drive_handle h)
{
    const cd_drive d = real_drive();
    return d.ops->text != nullptr ? d.ops->text(d.env, h) : cd_disc_text{};
}

int model_last_session(void*, cd_drive_handle h)
{
    const cd_drive d = real_drive();
    return d.ops->last_session != nullptr ? d.ops->last_session(d.env, h) : 0;
}

bool model_read_q(void*, cd_drive_handle h, uint32_t sector, int* track, int* index)
{
    const cd_drive d = real_drive();
    return d.ops->read_q != nullptr && d.ops->read_q(d.env, h, sector, track, index);
}

cd_drive_source model_source(void*, cd_drive_handle h)
{
    const cd_drive d = real_drive();
    return d.ops->source != nullptr ? d.ops->source(d.env, h) : cd_drive_source{};
}

constexpr cd_drive_ops model_ops = {model_open,  model_read_toc,       model_read_raw, model_release,     model_notes,
                                    model_missing_sector, model_text, model_last_session, model_read_q,
                                    nullptr, model_source};

struct report_at_exit {
    ~report_at_exit()
    {
        const char* path = std::getenv("CDA_BENCH_MODEL_REPORT");
        FILE* f = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (f == nullptr)
            return;
        std::lock_guard lock(drive_mutex);
        for (const auto& [key, size] : sizes)
            std::fprintf(f, "%s size %u requests %lld first %lld last %lld\n", key.first ? "main" : "other",
                         key.second, size.requests, size.first_ns, size.last_ns);
        std::fclose(f);
    }
} reporter;

}  // namespace

__attribute__((visibility("default"))) cd_drive cd_platform_drive()
{
    return {&model_ops, nullptr};
}
