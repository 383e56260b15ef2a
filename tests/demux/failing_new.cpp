/*
 * Makes one chosen nothrow allocation return null: the constructor arms file-wide atomics, which
 * the replaced operator counts down on requests of the matching size.
 */
#include "tests/demux/failing_new.h"

#include <atomic>
#include <new>

namespace {

std::atomic<std::size_t> fail_size{0};
std::atomic<int> countdown{0};
std::atomic<bool> did_fail{false};

}  // namespace

failing_nothrow_new::failing_nothrow_new(int nth, std::size_t size)
{
    did_fail = false;
    fail_size = size;
    countdown = nth;
}

failing_nothrow_new::~failing_nothrow_new()
{
    countdown = 0;
    fail_size = 0;
}

bool failing_nothrow_new::failed() const
{
    return did_fail;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // With nth 2, the first match leaves 1 and is served, the second reaches 0 and fails.
    if (size == fail_size.load() && countdown.load() > 0 && --countdown == 0) {
        did_fail = true;
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
