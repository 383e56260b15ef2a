#include "cdaconv/checksum/checksum_thread.h"

#include <algorithm>
#include <cstring>
#include <thread>

checksum_thread::checksum_thread(track_checksums& sums)
    : sums_(sums),
      summing_([this](bytes_given& given) { sums_.add(given.bytes, given.size); },
               std::thread::hardware_concurrency() >= 2)
{
}

checksum_thread::~checksum_thread() = default;

void checksum_thread::add(const uint8_t* bytes, size_t size)
{
    if (!summing_.threaded()) {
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
        if (used_ == block_bytes) {
            // The other block is summed when this returns: it fills next.
            hand_over(blocks_[filling_].get(), used_);
            filling_ ^= 1;
            used_ = 0;
        }
    }
}

void checksum_thread::add_in_place(const uint8_t* bytes, size_t size)
{
    hand_over(bytes, size);
}

void checksum_thread::hand_over(const uint8_t* bytes, size_t size)
{
    summing_.give({bytes, size});
    summing_.wait_all_but_last();
}

void checksum_thread::finish()
{
    summing_.drain();
    if (used_ > 0)
        sums_.add(blocks_[filling_].get(), used_);
    used_ = 0;
}
