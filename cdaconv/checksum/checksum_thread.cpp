/*
 * Passes a track's bytes to one worker thread through a single pending slot guarded by the mutex.
 * A non-null pending_ means the worker still has those bytes to sum; clearing it under the lock
 * frees the slot and makes the new sums visible to the waiting caller. Each hand-over waits for an
 * empty slot first, so blocks are summed one at a time and in order. finish() must come before the
 * sums are read, as a part-filled block stays here until then.
 */
#include "cdaconv/checksum/checksum_thread.h"

#include "cdaconv/os/os.h"

#include <algorithm>
#include <cstring>
#include <system_error>

checksum_thread::checksum_thread(track_checksums& sums)
    : sums_(sums), inline_(std::thread::hardware_concurrency() < 2)
{
}

// Waits for handed-over bytes, but a part-filled block is dropped: finish() is what sums it.
checksum_thread::~checksum_thread()
{
    if (!worker_.joinable())
        return;
    {
        std::unique_lock lock(mutex_);
        wait_idle(lock);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void checksum_thread::add(const uint8_t* bytes, size_t size)
{
    if (inline_) {
        sums_.add(bytes, size);
        return;
    }
    while (size > 0) {
        if (!blocks_[filling_])
            blocks_[filling_].reset(new uint8_t[block_bytes]);
        const size_t part = std::min(size, block_bytes - used_);
        std::memcpy(blocks_[filling_].get() + used_, bytes, part);
        used_ += part;
        bytes += part;
        size -= part;
        if (used_ == block_bytes)
            hand_over();
        // The worker could not start, so hand_over() summed the full block on this thread; the
        // rest follows it directly, in order.
        if (inline_ && size > 0) {
            sums_.add(bytes, size);
            return;
        }
    }
}

void checksum_thread::add_in_place(const uint8_t* bytes, size_t size)
{
    if (inline_ || !start_worker())
        sums_.add(bytes, size);
    else
        hand_over(bytes, size);
}

bool checksum_thread::start_worker()
{
    if (!worker_.joinable() && !inline_) {
        try {
            worker_ = cli_start_worker([this] { run(); });
        } catch (const std::system_error&) {
            inline_ = true;
        }
    }
    return !inline_;
}

void checksum_thread::hand_over()
{
    if (!start_worker())
        sums_.add(blocks_[filling_].get(), used_);
    else
        hand_over(blocks_[filling_].get(), used_);
    // The other block is free by now, as the hand-over waited for the worker to be done with it.
    filling_ ^= 1;
    used_ = 0;
}

void checksum_thread::hand_over(const uint8_t* bytes, size_t size)
{
    {
        std::unique_lock lock(mutex_);
        wait_idle(lock);
        pending_ = bytes;
        pending_size_ = size;
    }
    changed_.notify_all();
}

void checksum_thread::finish()
{
    if (worker_.joinable()) {
        std::unique_lock lock(mutex_);
        wait_idle(lock);
    }
    // The worker is idle or was never started, so this thread may touch the sums.
    if (used_ > 0)
        sums_.add(blocks_[filling_].get(), used_);
    used_ = 0;
}

void checksum_thread::wait_idle(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [this] { return pending_ == nullptr; });
}

void checksum_thread::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ != nullptr || stop_; });
        // Pending bytes come before stop_: the thread ends only with the slot empty.
        if (pending_ == nullptr)
            return;
        const uint8_t* block = pending_;
        const size_t size = pending_size_;
        lock.unlock();
        sums_.add(block, size);
        lock.lock();
        pending_ = nullptr;
        changed_.notify_all();
    }
}
