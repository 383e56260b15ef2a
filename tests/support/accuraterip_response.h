// AccurateRip responses of several pressings for the tests, from a disc's
// track starts by the published rules (its ids) and sums the test computed
// with tests/support/accuraterip_reference.h: a chunk at a time, any entry
// as the test likes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct reference_disc_ids {
    uint32_t id1 = 0, id2 = 0, freedb = 0;
    size_t tracks = 0;

    // "003-0001b3a4-0004c8b1-1f0b7a03".
    std::string text() const
    {
        char out[40];
        std::snprintf(out, sizeof out, "%03zu-%08x-%08x-%08x", tracks, id1, id2, freedb);
        return out;
    }
};

// The ids of an all-audio disc: the starts (sectors from 0) and the
// lead-out summed, and weighted by the track's place from 1 (the lead-out
// one more); freedb's digit sums of the start seconds (lead-in counted),
// the disc's length in seconds and the track count.
inline reference_disc_ids reference_ids(const std::vector<uint32_t>& starts, uint32_t lead_out)
{
    const auto digits = [](uint32_t n) {
        uint32_t sum = 0;
        for (; n > 0; n /= 10)
            sum += n % 10;
        return sum;
    };
    reference_disc_ids ids;
    ids.tracks = starts.size();
    uint32_t n = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        ids.id1 += starts[i];
        ids.id2 += std::max(starts[i], 1u) * static_cast<uint32_t>(i + 1);
        n += digits((starts[i] + 150) / 75);
    }
    ids.id1 += lead_out;
    ids.id2 += lead_out * static_cast<uint32_t>(starts.size() + 1);
    ids.freedb = (n % 255) << 24 | ((lead_out + 150) / 75 - (starts[0] + 150) / 75) << 8 |
                 static_cast<uint32_t>(starts.size());
    return ids;
}

struct reference_entry {
    uint8_t confidence = 0;
    uint32_t crc = 0;
};

// One chunk of a response: the header, then confidence, track sum and an
// offset-finding sum (left 0) a track, little-endian.
inline void reference_chunk(std::vector<uint8_t>& out, const reference_disc_ids& ids,
                            const std::vector<reference_entry>& entries)
{
    const auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.push_back(static_cast<uint8_t>(entries.size()));
    put32(ids.id1);
    put32(ids.id2);
    put32(ids.freedb);
    for (const reference_entry& e : entries) {
        out.push_back(e.confidence);
        put32(e.crc);
        put32(0);
    }
}
