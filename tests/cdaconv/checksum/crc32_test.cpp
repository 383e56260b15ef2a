// cdaconv's CRC-32 against the bit-at-a-time definition (reflected
// polynomial 0xEDB88320) and the standard check value.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cdaconv/checksum/checksum.h"

namespace {

uint32_t crc32_bitwise(uint32_t crc, const uint8_t* p, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

std::vector<uint8_t> noise(size_t size)
{
    std::mt19937 random(2352);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace

TEST(crc32, check_value)
{
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, text, sizeof text) ^ 0xFFFFFFFFu, 0xCBF43926u);
}

// Every length around the 16- and 64-byte steps of the folding method, at
// every alignment, and a state carried across calls of odd sizes.
TEST(crc32, agrees_with_the_definition_at_every_length_and_alignment)
{
    const std::vector<uint8_t> bytes = noise(1 << 20);
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t size = 0; size <= 300; ++size)
            ASSERT_EQ(crc32_update(0xFFFFFFFFu, bytes.data() + offset, size),
                      crc32_bitwise(0xFFFFFFFFu, bytes.data() + offset, size))
                << "offset " << offset << ", size " << size;

    const uint32_t whole = crc32_bitwise(0xFFFFFFFFu, bytes.data(), bytes.size());
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, bytes.data(), bytes.size()), whole);
    EXPECT_EQ(crc32_update_tables(0xFFFFFFFFu, bytes.data(), bytes.size()), whole);
    uint32_t state = 0xFFFFFFFFu;
    for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 7 % 9409 + 1)
        state = crc32_update(state, bytes.data() + at, std::min(step, bytes.size() - at));
    EXPECT_EQ(state, whole);
}
