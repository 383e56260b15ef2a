// The Linux drive backend's open when memory runs out: the plug-in opens
// drives from the framework's callbacks, so a std::bad_alloc inside an image
// backend must come back as a drive that does not open, never as an
// exception. This program's operator new throws at the n-th allocation of
// each try, for every n until an open passes without one.
#include "platform/cd_drive.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> countdown{0};  // allocations until the failing one; 0: none fails
std::atomic<bool> failed{false};

// Out of line, so the compiler does not pair this free with a new it sees.
[[gnu::noinline]] void free_block(void* p)
{
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size)
{
    if (countdown.load() > 0 && --countdown == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    free_block(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    free_block(p);
}

namespace {

TEST(drive_open_memory, an_allocation_failure_is_a_drive_that_does_not_open)
{
    const test_disc disc('D', marked_tracks({300, 200}));
    const cd_drive drive = cd_platform_drive();
    int failures = 0;
    for (long n = 1;; ++n) {
        failed = false;
        countdown = n;
        cd_drive_handle h = nullptr;
        EXPECT_NO_THROW(h = drive.ops->open(drive.env, "\\\\.\\D:", nullptr)) << "allocation " << n;
        countdown = 0;
        if (!failed) {
            ASSERT_NE(h, nullptr) << "with memory to spare";
            drive.ops->release(drive.env, h);
            break;
        }
        ++failures;
        if (h != nullptr)
            drive.ops->release(drive.env, h);
    }
    EXPECT_GT(failures, 0);  // the open allocates, so some tries failed
}

}  // namespace
