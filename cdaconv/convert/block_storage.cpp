/*
 * Lends 4096-byte aligned sample arrays from one shared pool, which keeps up to two returned
 * arrays of a single size for later requests of exactly that size.
 */
#include "cdaconv/convert/block_storage.h"

#include <mutex>
#include <new>

namespace {

constexpr std::align_val_t alignment{4096};

class block_storage_pool {
public:
    ~block_storage_pool()
    {
        while (kept_ > 0)
            ::operator delete[](kept_storage_[--kept_], alignment);
    }

    int16_t* take(size_t samples)
    {
        {
            std::lock_guard lock(mutex_);
            if (kept_ > 0 && samples == kept_samples_)
                return kept_storage_[--kept_];
        }
        // Allocates outside the lock. The samples are uninitialised, and reused storage holds old
        // ones: write before reading.
        return new (alignment) int16_t[samples];
    }

    void give(int16_t* storage, size_t samples)
    {
        {
            std::lock_guard lock(mutex_);
            // An empty pool adopts the size returned; while it holds storage, arrays of other
            // sizes are freed.
            if (kept_ == 0)
                kept_samples_ = samples;
            if (kept_ < kept_most && samples == kept_samples_) {
                kept_storage_[kept_++] = storage;
                return;
            }
        }
        ::operator delete[](storage, alignment);
    }

private:
    // A track's two blocks.
    static constexpr size_t kept_most = 2;

    std::mutex mutex_;
    int16_t* kept_storage_[kept_most] = {};
    size_t kept_ = 0;
    size_t kept_samples_ = 0;
};

block_storage_pool& pool()
{
    static block_storage_pool blocks;
    return blocks;
}

}  // namespace

int16_t* block_storage_take(size_t samples)
{
    return pool().take(samples);
}

void block_storage_give(int16_t* storage, size_t samples)
{
    pool().give(storage, samples);
}
