#include "cdaconv/checksum/checksum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cd_geometry.h"

namespace {

constexpr uint32_t checksum_edge_frames = 5 * cd_frames_per_sector;

}  // namespace

track_checksums::track_checksums(bool first_of_disc, bool last_of_disc)
    : skip_before_(first_of_disc ? checksum_edge_frames - 1 : 0)
{
    if (last_of_disc)
        held_.resize(checksum_edge_frames);
}

// Every frame is summed when it comes; the last track's most recent frames
// are also kept, and values() takes them out again.
void track_checksums::add_frames(const uint8_t* bytes, size_t frames)
{
    // The frames left out at the start of the disc's first track.
    size_t skipped = 0;
    if (position_ < skip_before_)
        skipped = std::min<size_t>(frames, skip_before_ - position_);
    // v2 adds the high halves of the products to v1's sum of the low ones.
    accuraterip_lanes sums{v1_, v2_ - v1_};
    accuraterip_add(sums, bytes + 4 * skipped, frames - skipped, position_ + static_cast<uint32_t>(skipped));
    v1_ = sums.low;
    v2_ = sums.low + sums.high;
    position_ += static_cast<uint32_t>(frames);
    if (held_.empty())
        return;
    const size_t window = held_.size();
    if (frames >= window) {
        std::memcpy(held_.data(), bytes + 4 * (frames - window), 4 * window);
        held_next_ = 0;
        held_count_ = window;
        return;
    }
    // At most two runs: up to the ring's end, then from its start.
    const size_t first = std::min(frames, window - held_next_);
    std::memcpy(held_.data() + held_next_, bytes, 4 * first);
    std::memcpy(held_.data(), bytes + 4 * first, 4 * (frames - first));
    held_next_ = (held_next_ + frames) % window;
    held_count_ = std::min(window, held_count_ + frames);
}

void track_checksums::add(const uint8_t* bytes, size_t size)
{
    crc_ = crc32_update(crc_, bytes, size);
    while (size > 0 && partial_size_ > 0) {
        partial_[partial_size_++] = *bytes++;
        --size;
        if (partial_size_ == 4) {
            add_frames(partial_, 1);
            partial_size_ = 0;
        }
    }
    add_frames(bytes, size / 4);
    bytes += size / 4 * 4;
    for (size %= 4; size > 0; --size)
        partial_[partial_size_++] = *bytes++;
}

track_checksum_values track_checksums::values() const
{
    uint32_t v1 = v1_, v2 = v2_;
    const size_t window = held_.size();
    for (size_t k = 0; k < held_count_; ++k) {
        const uint32_t frame = held_[(held_next_ + window - held_count_ + k) % window];
        const uint32_t position = position_ - static_cast<uint32_t>(held_count_ - 1 - k);
        if (position <= skip_before_)
            continue;
        const uint64_t product = static_cast<uint64_t>(frame) * position;
        v1 -= static_cast<uint32_t>(product);
        v2 -= static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
    }
    return {crc_ ^ 0xFFFFFFFFu, v1, v2};
}

void track_checksum_hex(uint32_t value, char out[9])
{
    std::snprintf(out, 9, "%08X", static_cast<unsigned>(value));
}
