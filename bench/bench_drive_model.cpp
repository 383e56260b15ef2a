// A preload library for the modelled drive: it stands in for the platform's
// drive in cdaconv, forwards every operation to the real one and counts the
// raw-read requests and their sectors. At exit it writes
// "requests R sectors S" to the file named by CDA_BENCH_MODEL_REPORT; the
// bench turns the counts into a drive's time.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/cd_drive.h"

namespace {

std::atomic<long long> requests{0}, sectors{0};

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

cd_drive_handle model_open(void*, const char* device_path, std::string* why)
{
    const cd_drive d = real_drive();
    return d.ops->open(d.env, device_path, why);
}

bool model_read_toc(void*, cd_drive_handle h, cd_toc* toc)
{
    const cd_drive d = real_drive();
    return d.ops->read_toc(d.env, h, toc);
}

bool model_read_raw(void*, cd_drive_handle h, uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered)
{
    ++requests;
    sectors += count;
    const cd_drive d = real_drive();
    return d.ops->read_raw(d.env, h, sector, count, buffer, delivered);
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

constexpr cd_drive_ops model_ops = {model_open,  model_read_toc,       model_read_raw, model_release,     model_notes,
                                    model_missing_sector, model_text, model_last_session, model_read_q,
                                    nullptr};

struct report_at_exit {
    ~report_at_exit()
    {
        if (const char* path = std::getenv("CDA_BENCH_MODEL_REPORT"))
            if (FILE* f = std::fopen(path, "w")) {
                std::fprintf(f, "requests %lld sectors %lld\n", requests.load(), sectors.load());
                std::fclose(f);
            }
    }
} reporter;

}  // namespace

__attribute__((visibility("default"))) cd_drive cd_platform_drive()
{
    return {&model_ops, nullptr};
}
