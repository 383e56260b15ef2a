// Streams that are no DTS but look like it in places, for the decoder's
// tests: noise, and noise with sync words of the four packings (16-bit big-
// and little-endian, 14-bit big- and little-endian) every 613 bytes, whose
// headers libdca refuses or whose frames it starts to decode and then finds
// damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

inline std::vector<uint8_t> dts_noise(size_t size)
{
    std::mt19937 random(7);
    std::vector<uint8_t> data(size);
    for (auto& b : data)
        b = static_cast<uint8_t>(random());
    return data;
}

inline std::vector<uint8_t> dts_sprinkle_syncs(std::vector<uint8_t> data)
{
    static const uint8_t syncs[4][6] = {{0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x00},
                                        {0xFE, 0x7F, 0x01, 0x80, 0x00, 0xFC},
                                        {0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0},
                                        {0xFF, 0x1F, 0x00, 0xE8, 0xF0, 0x07}};
    for (size_t at = 0, i = 0; at + 6 < data.size(); at += 613, ++i)
        std::memcpy(&data[at], syncs[i % 4], 6);
    return data;
}
