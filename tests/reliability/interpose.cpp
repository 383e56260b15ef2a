#include "tests/reliability/interpose.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/cd_drive.h"

extern "C" {
#include <dca.h>
}

namespace {

std::mutex plan_mutex;
fault_plan plan;
// Stays set once a read has reached gone_from, so later reads of lower sectors are refused as
// well, until fault_reset.
std::atomic<bool> drive_gone{false};

std::atomic<int> opens, destroys, reads, refused_reads, plugin_news, failed_news, dca_inits,
    failed_dca_inits;

template <typename F>
F real(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    // libdca comes with the plug-in, which the framework loads on its own:
    // then it is not in the global scope that RTLD_NEXT searches.
    if (f == nullptr && std::strncmp(name, "dca_", 4) == 0)
        if (void* lib = dlopen("libdca.so.0", RTLD_LAZY | RTLD_NOLOAD))
            f = dlsym(lib, name);
    if (f == nullptr) {
        std::fprintf(stderr, "interpose: no %s behind the stand-in\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

// True when a countdown reaches its call (and turns it off).
bool due(int& countdown)
{
    // Zero or less means off. From 2, the first call leaves 1 and passes, the second reaches 0 and
    // fails, and later calls pass again. The caller holds plan_mutex, since the countdown lives in
    // the plan.
    if (countdown <= 0)
        return false;
    return --countdown == 0;
}

// cd_drive cd_platform_drive(), as the linker names it.
constexpr const char* platform_drive_symbol = "_Z17cd_platform_drivev";

// The lookup runs once, at the first drive call, and its result is kept for the process. The
// platform library must be loaded by then, or the process aborts.
cd_drive real_drive()
{
    // The platform library may come into the process only with cda.plg,
    // after the stand-ins: then it is found by its name.
    static const cd_drive drive = [] {
        void* f = dlsym(RTLD_NEXT, platform_drive_symbol);
        if (f == nullptr) {
            if (void* lib = dlopen("libcda_platform.so", RTLD_LAZY | RTLD_NOLOAD))
                f = dlsym(lib, platform_drive_symbol);
        }
        if (f == nullptr) {
            std::fprintf(stderr, "interpose: no cd_platform_drive behind the stand-in\n");
            std::abort();
        }
        return reinterpret_cast<cd_drive (*)()>(f)();
    }();
    return drive;
}

bool called_from_plugin(void* return_address)
{
    // Maps the return address to the loaded file that contains it and compares that file's base
    // name. An address that cannot be resolved counts as not the plug-in's.
    Dl_info info;
    if (dladdr(return_address, &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char* name = std::strrchr(info.dli_fname, '/');
    return std::strcmp(name != nullptr ? name + 1 : info.dli_fname, "cda.plg") == 0;
}

// Runs from atexit, so a process killed by a signal leaves no report. The names printed here are
// the keys that callers of fault_report_read look up.
void write_report()
{
    const char* path = std::getenv("CDA_FAULTS_REPORT");
    if (path == nullptr)
        return;
    if (FILE* f = std::fopen(path, "w")) {
        const fault_counts c = fault_counts_now();
        std::fprintf(f, "drive_opens %d\ndrive_releases %d\nreads %d\nrefused_reads %d\n"
                        "plugin_news %d\nfailed_news %d\ndca_inits %d\nfailed_dca_inits %d\n",
                     c.drive_opens, c.drive_releases, c.reads, c.refused_reads, c.plugin_news,
                     c.failed_news, c.dca_inits, c.failed_dca_inits);
        std::fclose(f);
    }
}

// The plan of a whole-program run, from the environment.
[[gnu::constructor]] void read_environment()
{
    const char* text = std::getenv("CDA_FAULTS");
    fault_plan p;
    // A text that does not parse is reported on stderr, and the run goes on.
    if (text != nullptr && !fault_parse(text, &p))
        std::fprintf(stderr, "interpose: cannot read CDA_FAULTS=%s\n", text);
    fault_reset(p);
    std::atexit(write_report);
}

}  // namespace

// Takes a comma-separated list of NAME:NUMBER. An unknown name or malformed item returns false
// with out untouched.
bool fault_parse(const char* text, fault_plan* out)
{
    fault_plan p;
    const char* at = text;
    while (*at != '\0') {
        char name[32];
        long long value = 0;
        int used = 0;
        // The drive model's items (fail:S:N, unstable:S, cache:N) are its own.
        const size_t item = std::strcspn(at, ",");
        // The colon must lie inside the current item, as strchr would otherwise find the one of a
        // later item.
        if (const char* colon = std::strchr(at, ':');
            colon != nullptr && colon < at + item && drive_faults_item(at, static_cast<int>(colon - at))) {
            at += item;
            if (*at == ',')
                ++at;
            continue;
        }
        // The width 31 leaves room for the terminator in name. %n is not counted in the result, so
        // 2 means both fields were read; for "gone:600" used becomes 8.
        if (std::sscanf(at, "%31[a-z_]:%lld%n", name, &value, &used) != 2)
            return false;
        if (std::strcmp(name, "refuse") == 0)
            p.refuse_sector = value;
        else if (std::strcmp(name, "gone") == 0)
            p.gone_from = value;
        else if (std::strcmp(name, "plugin_new") == 0)
            p.plugin_new = static_cast<int>(value);
        else if (std::strcmp(name, "dca_init") == 0)
            p.dca_init = static_cast<int>(value);
        else if (std::strcmp(name, "shrink") == 0)
            p.shrink_from = value;
        else if (std::strcmp(name, "shrink_to") == 0)
            p.shrink_to = value;
        else if (std::strcmp(name, "interrupt") == 0)
            p.interrupt_from = value;
        else
            return false;
        at += used;
        if (*at == ',')
            ++at;
    }
    *out = p;
    // Has to follow the assignment, which would overwrite out->drive. If this second parse fails,
    // out has already changed.
    return drive_faults_parse(text, &out->drive) == 0;
}

void fault_reset(const fault_plan& p)
{
    std::lock_guard lock(plan_mutex);
    // The old plan's cache is released before the assignment loses track of it, but kept when the
    // new plan carries the same one.
    if (plan.drive.cache_sector != p.drive.cache_sector)
        drive_faults_free(&plan.drive);
    plan = p;
    drive_gone = false;
    // A handle opened before a reset and released after it counts as a release alone, so close
    // every handle first if the two counts are to agree.
    for (auto* c : {&opens, &destroys, &reads, &refused_reads, &plugin_news, &failed_news, &dca_inits,
                    &failed_dca_inits})
        *c = 0;
}

fault_counts fault_counts_now()
{
    return {opens, destroys, reads, refused_reads, plugin_news, failed_news, dca_inits, failed_dca_inits};
}

namespace {

// The platform's drive, wrapped: opens and releases are counted, reads go
// through the fault plan.
cd_drive_handle counted_open(void*, const char* device_path, std::string* error)
{
    const cd_drive drive = real_drive();
    cd_drive_handle h = drive.ops->open(drive.env, device_path, error);
    if (h != nullptr)
        ++opens;
    return h;
}

bool counted_read_toc(void*, cd_drive_handle h, cd_toc* toc)
{
    const cd_drive drive = real_drive();
    return drive.ops->read_toc(drive.env, h, toc);
}

bool counted_read_raw(void*, cd_drive_handle h, uint32_t sector, uint32_t count, void* buffer,
                      uint32_t* delivered)
{
    // Counts calls, not sectors, and includes the refused ones.
    ++reads;
    bool refuse = false;
    {
        std::lock_guard lock(plan_mutex);
        // In 64 bits the sum cannot wrap, and a negative plan value compares as off. A read of 4
        // sectors at 500 ends at 504, so refuse_sector 501 refuses all of it; with gone_from 600,
        // a read of 596 to 599 still passes.
        const int64_t end = int64_t(sector) + count;  // one past the last sector asked for
        if (plan.gone_from >= 0 && end > plan.gone_from)
            drive_gone = true;
        refuse = drive_gone || (plan.refuse_sector >= sector && plan.refuse_sector < end);
    }
    if (refuse) {
        ++refused_reads;
        *delivered = 0;
        return false;
    }
    bool ok = false;
    {
        // The drive model's faults and cache, over the real drive's read.
        struct medium {
            // Carries what the callback needs through its void pointer and turns read_raw's true
            // or false into 0 or -1.
            cd_drive drive;
            cd_drive_handle handle;
            uint32_t* delivered;
            static int read(void* env, int32_t first, int32_t n, uint8_t* out)
            {
                auto* m = static_cast<medium*>(env);
                return m->drive.ops->read_raw(m->drive.env, m->handle, static_cast<uint32_t>(first),
                                              static_cast<uint32_t>(n), out, m->delivered)
                           ? 0
                           : -1;
            }
        } disc{real_drive(), h, delivered};
        // Held during the real read because the call works on plan.drive, so reads from several
        // threads pass one at a time. Nothing called from medium::read may take plan_mutex again.
        // The full byte count is set first, for a read answered without calling medium::read.
        std::lock_guard lock(plan_mutex);
        *delivered = count * cd_sector_bytes;
        ok = drive_faults_read(&plan.drive, static_cast<int32_t>(sector), static_cast<int32_t>(count),
                               static_cast<uint8_t*>(buffer), medium::read, &disc) == 0;
        if (!ok) {
            ++refused_reads;
            *delivered = 0;
        }
    }
    // One-time faults, taken by the first read that reaches their sector and gets past the
    // refusals above. They are noted under the lock and carried out after it, when this read
    // already has its data, so a cut affects later reads.
    int64_t cut_to = -1;
    bool interrupt = false;
    {
        std::lock_guard lock(plan_mutex);
        if (plan.shrink_from >= 0 && int64_t(sector) + count > plan.shrink_from) {
            plan.shrink_from = -1;
            cut_to = plan.shrink_to;
        }
        if (plan.interrupt_from >= 0 && int64_t(sector) + count > plan.interrupt_from) {
            plan.interrupt_from = -1;
            interrupt = true;
        }
    }
    // To the process, as a terminal's Ctrl-C comes: whichever thread takes
    // interrupts gets it, not necessarily the one reading.
    if (interrupt)
        ::kill(::getpid(), SIGINT);
    // Without this variable the cut is used up with no effect.
    const char* file = std::getenv("CDA_FAULTS_SHRINK_FILE");
    if (cut_to >= 0 && file != nullptr && ::truncate(file, off_t(cut_to)) != 0)
        std::fprintf(stderr, "interpose: cannot cut %s\n", file);
    return ok;
}

void counted_release(void*, cd_drive_handle h)
{
    if (h != nullptr)
        ++destroys;
    const cd_drive drive = real_drive();
    drive.ops->release(drive.env, h);
}

std::vector<std::string> counted_notes(void*, cd_drive_handle h)
{
    // The table below fills every entry, so a caller cannot see that the real drive lacks an
    // optional operation. This wrapper and those after it therefore test the real pointer and give
    // a neutral answer: empty, -1, no_answer, 0 or false.
    const cd_drive drive = real_drive();
    return drive.ops->notes != nullptr ? drive.ops->notes(drive.env, h) : std::vector<std::string>{};
}

int64_t counted_missing_sector(void*, cd_drive_handle h, uint32_t sector, uint32_t count)
{
    const cd_drive drive = real_drive();
    return drive.ops->missing_sector != nullptr ? drive.ops->missing_sector(drive.env, h, sector, count) : -1;
}

cd_disc_text counted_text(void*, cd_drive_handle h)
{
    const cd_drive drive = real_drive();
    return drive.ops->text != nullptr ? drive.ops->text(drive.env, h) : cd_disc_text{};
}

cd_inquiry_status counted_inquiry(void*, cd_drive_handle h, cd_drive_inquiry* out)
{
    const cd_drive drive = real_drive();
    return drive.ops->inquiry != nullptr ? drive.ops->inquiry(drive.env, h, out) : cd_inquiry_status::no_answer;
}

cd_drive_source counted_source(void*, cd_drive_handle h)
{
    const cd_drive drive = real_drive();
    return drive.ops->source != nullptr ? drive.ops->source(drive.env, h) : cd_drive_source{};
}

int counted_last_session(void*, cd_drive_handle h)
{
    const cd_drive drive = real_drive();
    return drive.ops->last_session != nullptr ? drive.ops->last_session(drive.env, h) : 0;
}

bool counted_read_q(void*, cd_drive_handle h, uint32_t sector, int* track, int* index)
{
    const cd_drive drive = real_drive();
    return drive.ops->read_q != nullptr && drive.ops->read_q(drive.env, h, sector, track, index);
}

constexpr cd_drive_ops counted_ops = {counted_open,   counted_read_toc,       counted_read_raw, counted_release,
                                      counted_notes,  counted_missing_sector, counted_text,     counted_last_session,
                                      counted_read_q, counted_inquiry,        counted_source};

}  // namespace

__attribute__((visibility("default"))) cd_drive cd_platform_drive()
{
    // The environment is null because the wrappers ignore it and pass the real drive's own.
    return {&counted_ops, nullptr};
}

extern "C" dca_state_t* dca_init(uint32_t mm_accel)
{
    // Looked up at the first call rather than at load, when libdca may not be in the process yet.
    static const auto next = real<dca_state_t* (*)(uint32_t)>("dca_init");
    ++dca_inits;
    bool fail = false;
    {
        std::lock_guard lock(plan_mutex);
        fail = due(plan.dca_init);
    }
    if (fail) {
        ++failed_dca_inits;
        return nullptr;
    }
    return next(mm_accel);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept
{
    using new_fn = void* (*)(std::size_t, const std::nothrow_t&);
    // The mangled name has size_t as unsigned long, as on 64-bit Linux.
    static const auto next = real<new_fn>("_ZnwmRKSt9nothrow_t");
    // The return address must be taken here; inside a helper it would point into this object.
    // Other callers' allocations go straight through, uncounted.
    if (called_from_plugin(__builtin_return_address(0))) {
        ++plugin_news;
        bool fail = false;
        {
            std::lock_guard lock(plan_mutex);
            fail = due(plan.plugin_new);
        }
        if (fail) {
            ++failed_news;
            return nullptr;
        }
    }
    return next(size, tag);
}
