#include "host/cdaconv/track_checksums.h"

#include <array>
#include <cstdio>

#include "platform/cd_geometry.h"

namespace {

constexpr uint32_t checksum_edge_frames = 5 * cd_frames_per_sector;

// Reflected CRC-32 (polynomial 0xEDB88320), as zlib and the rippers' logs.
constexpr std::array<uint32_t, 256> crc32_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

}  // namespace

track_checksums::track_checksums(bool first_of_disc, bool last_of_disc)
    : skip_before_(first_of_disc ? checksum_edge_frames - 1 : 0)
{
    if (last_of_disc)
        held_.resize(checksum_edge_frames);
}

void track_checksums::add_frame(uint32_t frame)
{
    ++position_;
    uint32_t position = position_;
    if (!held_.empty()) {
        // Hold this frame back; the one that leaves the window is safe.
        const uint32_t oldest = held_[held_next_];
        held_[held_next_] = frame;
        held_next_ = (held_next_ + 1) % held_.size();
        if (held_count_ < held_.size()) {
            ++held_count_;
            return;
        }
        frame = oldest;
        position -= static_cast<uint32_t>(held_.size());
    }
    if (position <= skip_before_)
        return;
    const uint64_t product = static_cast<uint64_t>(frame) * position;
    v1_ += static_cast<uint32_t>(product);
    v2_ += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
}

void track_checksums::add(const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        crc_ = crc32_table[(crc_ ^ bytes[i]) & 0xFF] ^ (crc_ >> 8);
    while (size > 0 && partial_size_ > 0) {
        partial_[partial_size_++] = *bytes++;
        --size;
        if (partial_size_ == 4) {
            add_frame(partial_[0] | partial_[1] << 8 | partial_[2] << 16 | uint32_t(partial_[3]) << 24);
            partial_size_ = 0;
        }
    }
    for (; size >= 4; bytes += 4, size -= 4)
        add_frame(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
    for (; size > 0; --size)
        partial_[partial_size_++] = *bytes++;
}

track_checksum_values track_checksums::values() const
{
    return {crc_ ^ 0xFFFFFFFFu, v1_, v2_};
}

void track_checksum_hex(uint32_t value, char out[9])
{
    std::snprintf(out, 9, "%08X", static_cast<unsigned>(value));
}
