// AccurateRip as published, independent of cdaconv's code: a track's v1 and
// v2 sums, and the database's response file for a disc written from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Each stereo frame one 32-bit little-endian word times its 1-based
// position in the track; v1 adds the products' low halves, v2 their low and
// high halves. The disc's first track leaves out frames 1 to 2939, its last
// the final 2940.
struct reference_ar_sums {
    uint32_t v1 = 0, v2 = 0;
};
reference_ar_sums reference_accuraterip(const uint8_t* track, size_t size, bool first, bool last);
inline reference_ar_sums reference_accuraterip(const std::vector<uint8_t>& track, bool first, bool last)
{
    return reference_accuraterip(track.data(), track.size(), first, last);
}

// The bytes of the database's file for an audio disc of tracks of these
// lengths (sectors) from sector 0, whose audio is `disc` (2352 bytes a
// sector): one chunk, the ids by the published rules, and per track
// confidence `first_confidence` - index, its v1 (or v2) sum and the v1-style
// sum of its sector 450 alone.
std::string reference_accuraterip_file(const uint8_t* disc, const std::vector<uint32_t>& lengths, bool v2,
                                       int first_confidence);

// A sum as cdaconv prints it in its lines, its log and its JSON: eight
// upper-case hex digits.
inline std::string sum_hex(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}
