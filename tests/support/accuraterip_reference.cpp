/*
 * Computes AccurateRip sums with a plain loop over the frames and builds a one-chunk response file
 * from them. The file builder lays the tracks end to end from sector 0, derives the disc ids from
 * their starts, then takes two sums a track: the whole track, and one sector with no frames left
 * out.
 */
#include "tests/support/accuraterip_reference.h"

#include <algorithm>
#include <cstring>

reference_ar_sums reference_accuraterip(const uint8_t* track, size_t size, bool first, bool last)
{
    reference_ar_sums sums;
    const uint64_t frames = size / 4;
    for (uint64_t i = 0; i < frames; ++i) {
        const uint64_t position = i + 1;
        if ((first && position < 5 * 588) || (last && position > frames - 5 * 588))
            continue;
        uint32_t word;
        std::memcpy(&word, track + i * 4, 4);
        // The product is 64 bits wide because position is, which keeps the high half for v2: word
        // 0x80000000 at position 2 adds 0 to v1 and 1 to v2.
        const uint64_t product = word * position;
        sums.v1 += static_cast<uint32_t>(product);
        sums.v2 += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
    }
    return sums;
}

std::string reference_accuraterip_file(const uint8_t* disc, const std::vector<uint32_t>& lengths, bool v2,
                                       int first_confidence)
{
    constexpr size_t sector_bytes = 2352;
    std::vector<uint32_t> starts;
    uint32_t lead_out = 0;
    for (uint32_t l : lengths) {
        starts.push_back(lead_out);
        lead_out += l;
    }
    const uint32_t n = static_cast<uint32_t>(lengths.size());
    uint32_t id1 = lead_out, id2 = lead_out * (n + 1), digits = 0;
    for (uint32_t i = 0; i < n; ++i) {
        id1 += starts[i];
        // A start of 0 counts as 1 here but as 0 in id1.
        id2 += std::max<uint32_t>(starts[i], 1) * (i + 1);
        for (uint32_t seconds = (starts[i] + 150) / 75; seconds > 0; seconds /= 10)
            digits += seconds % 10;
    }
    const uint32_t freedb = (digits % 255) << 24 | ((lead_out + 150) / 75 - (starts[0] + 150) / 75) << 8 | n;
    std::string file;
    const auto put = [&](uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            file.push_back(static_cast<char>(value >> (8 * b)));
    };
    put(n, 1);
    put(id1, 4);
    put(id2, 4);
    put(freedb, 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* track = disc + size_t{starts[i]} * sector_bytes;
        const reference_ar_sums sums = reference_accuraterip(track, lengths[i] * sector_bytes, i == 0, i + 1 == n);
        // Positions restart at 1 for this sector, and a track needs at least 451 sectors for it to
        // lie inside.
        const reference_ar_sums sector_450 = reference_accuraterip(track + 450 * sector_bytes, sector_bytes, false, false);
        put(static_cast<uint32_t>(first_confidence - static_cast<int>(i)), 1);
        put(v2 ? sums.v2 : sums.v1, 4);
        put(sector_450.v1, 4);
    }
    return file;
}
