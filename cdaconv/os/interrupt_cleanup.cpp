// The files an interrupt removes: a list of entries, each a path buffer
// with an atomic state, that only grows. An entry freed is taken again by
// the next registration, so the list is as long as the most files held at
// once. The handlers walk it with plain atomic loads: no lock, no
// allocation, nothing a signal could find half done but an entry's path
// while it is being written, which its state hides.
#include "cdaconv/os/os.h"

#include <atomic>
#include <cstring>
#include <new>

struct os_interrupt_cleanup::entry {
    enum : int { vacant, writing, held };
    std::atomic<int> state{writing};
    entry* next = nullptr;  // set before the entry is published, never changed
    char path[os_cleanup_path_bytes];
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<os_interrupt_cleanup::entry*>::is_always_lock_free);

std::atomic<os_interrupt_cleanup::entry*> cleanup_entries{nullptr};

}  // namespace

os_interrupt_cleanup::os_interrupt_cleanup(const std::string& path)
{
    if (path.size() >= os_cleanup_path_bytes || path.find('\0') != std::string::npos)
        return;
    entry* e = cleanup_entries.load(std::memory_order_acquire);
    for (; e != nullptr; e = e->next) {
        int expected = entry::vacant;
        if (e->state.compare_exchange_strong(expected, entry::writing, std::memory_order_acquire))
            break;
    }
    if (e == nullptr) {
        e = new (std::nothrow) entry;
        if (e == nullptr)
            return;
        e->next = cleanup_entries.load(std::memory_order_relaxed);
        while (!cleanup_entries.compare_exchange_weak(e->next, e, std::memory_order_release, std::memory_order_relaxed)) {
        }
    }
    std::memcpy(e->path, path.c_str(), path.size() + 1);
    e->state.store(entry::held, std::memory_order_release);
    entry_ = e;
}

void os_interrupt_cleanup::reset()
{
    if (entry_ != nullptr)
        entry_->state.store(entry::vacant, std::memory_order_release);
    entry_ = nullptr;
}

void os_interrupt_cleanup_each(void (*remove)(const char* path))
{
    for (os_interrupt_cleanup::entry* e = cleanup_entries.load(std::memory_order_acquire); e != nullptr; e = e->next)
        if (e->state.load(std::memory_order_acquire) == os_interrupt_cleanup::entry::held)
            remove(e->path);
}
