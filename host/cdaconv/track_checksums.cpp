/*
 * Computes three checksums of a track while its bytes stream through: a CRC-32 over every byte,
 * and two sums of each 4-byte frame times its position, counted from 1. add() accepts pieces of
 * any size and carries a split frame over to the next call. The sums leave out the edges of the
 * disc: the start is skipped as it comes, but the end is known only afterwards, so the last frames
 * are kept in a ring and values() subtracts them.
 */
#include "host/cdaconv/track_checksums.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/cd_geometry.h"

namespace {

constexpr uint32_t checksum_edge_frames = 5 * cd_frames_per_sector;

// Reflected CRC-32 (polynomial 0xEDB88320), as zlib and the rippers' logs,
// eight bytes a step: table k gives a byte's effect k bytes further on.
constexpr std::array<std::array<uint32_t, 256>, 8> crc32_tables = [] {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight shifts work one byte through: 128 is shifted down to 1 in seven steps, and the
        // eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k)
            tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
    return tables;
}();

static_assert(std::endian::native == std::endian::little, "frames and CRC words are read little-endian");

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t size)
{
    const auto& t = crc32_tables;
    for (; size >= 8; bytes += 8, size -= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, bytes, 4);
        std::memcpy(&hi, bytes + 4, 4);
        // The running CRC affects only the first four bytes of the step. The first byte has seven
        // more after it, hence table 7, and the last has none, hence table 0.
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][hi >> 8 & 0xFF] ^ t[1][hi >> 16 & 0xFF] ^ t[0][hi >> 24];
    }
    for (; size > 0; --size)
        crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}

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
    uint32_t v1 = v1_, v2 = v2_, position = position_;
    for (size_t i = 0; i < frames; ++i) {
        uint32_t frame;
        std::memcpy(&frame, bytes + 4 * i, 4);
        ++position;
        const uint64_t product = static_cast<uint64_t>(frame) * (position > skip_before_ ? position : 0);
        v1 += static_cast<uint32_t>(product);
        // The second sum also takes the product's high half: frame 0x80000000 at position 3 gives
        // 0x180000000, which adds 0x80000000 to v1 and 0x80000001 to v2.
        v2 += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
    }
    v1_ = v1;
    v2_ = v2;
    position_ = position;
    if (held_.empty())
        return;
    const size_t window = held_.size();
    // A block at least as long as the ring replaces all of it; its oldest frame lands at index 0,
    // where the next write goes.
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
    // Completes the frame an earlier call left unfinished before whole frames are read from
    // `bytes`, or every later frame would be misaligned.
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
        // Goes from the oldest held frame to the newest, whose position is position_. With 100
        // frames held in a ring of 2940 and held_next_ at 100, k = 0 gives index 2940 % 2940 = 0.
        const uint32_t frame = held_[(held_next_ + window - held_count_ + k) % window];
        const uint32_t position = position_ - static_cast<uint32_t>(held_count_ - 1 - k);
        // These frames were added as zero, so nothing may be subtracted for them.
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
    // Eight digits and the null fill the nine bytes; 0x1A becomes "0000001A".
    std::snprintf(out, 9, "%08X", static_cast<unsigned>(value));
}
