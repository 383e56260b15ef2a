/*
 * Multiplies each frame by its 1-based position and adds the two halves of the product to separate
 * sums that wrap modulo 2^32.
 */
#include "cdaconv/checksum/checksum.h"

#include <cstring>

void accuraterip_add_scalar(accuraterip_lanes& sums, const uint8_t* bytes, size_t frames, uint32_t position)
{
    uint32_t low = sums.low, high = sums.high;
    for (size_t i = 0; i < frames; ++i) {
        uint32_t frame;
        std::memcpy(&frame, bytes + 4 * i, 4);
        // Widened first, as a 32-bit multiply would drop the high half.
        const uint64_t product = static_cast<uint64_t>(frame) * ++position;
        low += static_cast<uint32_t>(product);
        high += static_cast<uint32_t>(product >> 32);
    }
    sums.low = low;
    sums.high = high;
}
