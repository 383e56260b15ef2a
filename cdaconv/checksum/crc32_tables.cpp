/*
 * Takes eight bytes a step by xoring one lookup from each of eight tables built at compile time,
 * then the last 0 to 7 bytes singly. The state carries over from call to call, so a track cut into
 * pieces of any size gives the same CRC.
 */
#include "cdaconv/checksum/checksum.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// Table k gives a byte's effect k bytes further on.
constexpr std::array<std::array<uint32_t, 256>, 8> crc32_tables = [] {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // Each table is the one before it run through one more zero byte.
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 8; ++k)
            tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
    return tables;
}();

static_assert(std::endian::native == std::endian::little, "CRC words are read little-endian");

}  // namespace

uint32_t crc32_update_tables(uint32_t crc, const uint8_t* bytes, size_t size)
{
    const auto& t = crc32_tables;
    for (; size >= 8; bytes += 8, size -= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, bytes, 4);
        std::memcpy(&hi, bytes + 4, 4);
        // The state reaches only the first four bytes; the earliest has seven more after it, hence
        // t[7].
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][hi >> 8 & 0xFF] ^ t[1][hi >> 16 & 0xFF] ^ t[0][hi >> 24];
    }
    for (; size > 0; --size)
        crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}
