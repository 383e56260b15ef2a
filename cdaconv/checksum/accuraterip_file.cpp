// The response file the AccurateRip database serves for a disc: chunks of a
// 13-byte header (track count, the two disc sums and the freedb id, each
// 32-bit little-endian) and 9 bytes a track (confidence, the track's sum,
// the sum of its sector 450).
#include "cdaconv/checksum/checksum.h"

namespace {

uint32_t little_endian(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

bool accuraterip_parse(const std::vector<uint8_t>& bytes, std::vector<accuraterip_chunk>& chunks,
                       std::string& error)
{
    chunks.clear();
    constexpr size_t header = 13, entry = 9;
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < header) {
            error = "it ends inside a chunk's header (byte " + std::to_string(at) + ")";
            return false;
        }
        accuraterip_chunk chunk;
        chunk.tracks = bytes[at];
        chunk.id1 = little_endian(&bytes[at + 1]);
        chunk.id2 = little_endian(&bytes[at + 5]);
        chunk.freedb = little_endian(&bytes[at + 9]);
        at += header;
        if (chunk.tracks == 0 || bytes.size() - at < chunk.tracks * entry) {
            error = "a chunk of " + std::to_string(chunk.tracks) + " tracks does not fit (byte " +
                    std::to_string(at - header) + ")";
            return false;
        }
        for (int t = 0; t < chunk.tracks; ++t, at += entry)
            chunk.entries.push_back({bytes[at], little_endian(&bytes[at + 1]), little_endian(&bytes[at + 5])});
        chunks.push_back(std::move(chunk));
    }
    if (chunks.empty()) {
        error = "it is empty";
        return false;
    }
    return true;
}
