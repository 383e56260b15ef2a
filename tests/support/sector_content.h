// Sector content the tests can recognise: a mark per disc sector, or a
// byte stream laid over the sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/cd_geometry.h"

// Every 32-bit word of marked disc sector `sector` holds this word, so a test
// tells from any four bytes which sector it got.
inline uint32_t sector_mark(uint32_t sector)
{
    return 0x5EC70000u ^ (sector * 2654435761u);
}

// The 2352 bytes of marked disc sector `sector`.
inline void fill_marked_sector(uint32_t sector, uint8_t* out)
{
    const uint32_t word = sector_mark(sector);
    for (uint32_t i = 0; i < cd_sector_bytes; i += 4)
        std::memcpy(out + i, &word, 4);
}

// The bytes of `count` marked sectors from disc sector `first` on.
inline std::vector<uint8_t> marked_sectors(uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes(size_t(count) * cd_sector_bytes);
    for (uint32_t i = 0; i < count; ++i)
        fill_marked_sector(first + i, bytes.data() + size_t(i) * cd_sector_bytes);
    return bytes;
}

// The 2352 bytes of noise-like PCM of disc sector `sector`: no two sectors
// alike, every byte value about as frequent.
inline void fill_noise_sector(uint32_t sector, uint8_t* out)
{
    uint32_t state = sector * 2654435761u + 1;
    for (uint32_t i = 0; i < cd_sector_bytes; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(state >> 16);
    }
}

// Sector `index` of sectors that hold `stream` repeated from their first byte
// on (an empty stream gives zeros).
inline void fill_stream_sector(const std::vector<uint8_t>& stream, uint64_t index, uint8_t* out)
{
    if (stream.empty()) {
        std::memset(out, 0, cd_sector_bytes);
        return;
    }
    size_t at = static_cast<size_t>(index * cd_sector_bytes % stream.size());
    for (uint32_t i = 0; i < cd_sector_bytes; ++i) {
        out[i] = stream[at];
        if (++at == stream.size())
            at = 0;
    }
}
