#include "framework/format/dts_frame_cutter.h"

namespace {

// A sync word and the two bytes that complete a 14-bit one.
constexpr size_t sync_bytes = 6;

}  // namespace

void dts_frame_cutter::append(const uint8_t* data, size_t size)
{
    bytes_.insert(bytes_.end(), data, data + size);
}

size_t dts_frame_cutter::next_frame()
{
    for (; scan_ + sync_bytes <= bytes_.size(); ++scan_) {
        const uint8_t* p = bytes_.data() + scan_;
        const dts_packing_of_sync found = dts_sync_word_at(p);
        if (found == dts_packing_of_sync::none || !dts_sync_is_whole(p, found))
            continue;
        if (packing_ == dts_packing_of_sync::none)
            packing_ = found;
        else if (found != packing_)
            continue;
        if (in_frame_ && scan_ > 0)
            return scan_;
        in_frame_ = true;
    }
    return bytes_.size() >= max_piece ? max_piece : 0;
}

void dts_frame_cutter::consume(size_t n)
{
    if (n > bytes_.size())
        n = bytes_.size();
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
    scan_ = scan_ > n ? scan_ - n : 0;
}
