#include "framework/format/dts_frame_cutter.h"

#include <cstring>

namespace {

// A sync word and the two bytes that complete a 14-bit one.
constexpr size_t sync_bytes = 6;

// The first byte of the sync word of each packing.
uint8_t first_sync_byte(dts_packing_of_sync packing)
{
    switch (packing) {
    case dts_packing_of_sync::be16:
        return 0x7F;
    case dts_packing_of_sync::le16:
        return 0xFE;
    case dts_packing_of_sync::be14:
        return 0x1F;
    case dts_packing_of_sync::le14:
        return 0xFF;
    case dts_packing_of_sync::none:
        break;
    }
    return 0;
}

}  // namespace

void dts_frame_cutter::append(const uint8_t* data, size_t size)
{
    bytes_.insert(bytes_.end(), data, data + size);
}

size_t dts_frame_cutter::find_sync(size_t from, size_t end) const
{
    const uint8_t* base = data();
    if (packing_ == dts_packing_of_sync::none) {
        for (; from < end; ++from) {
            const dts_packing_of_sync found = dts_sync_word_at(base + from);
            if (found != dts_packing_of_sync::none && dts_sync_is_whole(base + from, found))
                return from;
        }
        return end;
    }
    // Only the stream's own packing counts now: its first byte is looked
    // for with memchr, the rest of the sync word checked where it is.
    const uint8_t first = first_sync_byte(packing_);
    while (from < end) {
        const void* hit = std::memchr(base + from, first, end - from);
        if (hit == nullptr)
            return end;
        from = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
        if (dts_sync_word_at(base + from) == packing_ && dts_sync_is_whole(base + from, packing_))
            return from;
        ++from;
    }
    return end;
}

size_t dts_frame_cutter::next_frame()
{
    if (size() >= sync_bytes) {
        const size_t end = size() - sync_bytes + 1;
        while ((scan_ = find_sync(scan_, end)) < end) {
            if (packing_ == dts_packing_of_sync::none)
                packing_ = dts_sync_word_at(data() + scan_);
            if (in_frame_ && scan_ > 0)
                return scan_;
            in_frame_ = true;
            ++scan_;
        }
    }
    return size() >= max_piece ? max_piece : 0;
}

void dts_frame_cutter::consume(size_t n)
{
    if (n > size())
        n = size();
    front_ += n;
    scan_ = scan_ > n ? scan_ - n : 0;
    if (front_ == bytes_.size()) {
        bytes_.clear();
        front_ = 0;
    } else if (front_ >= bytes_.size() - front_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(front_));
        front_ = 0;
    }
}
