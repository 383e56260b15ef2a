// The checksums cdaconv prints and logs: the CRC32 and AccurateRip sums of a
// track's bytes, and the identifiers by which databases know a disc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cdaconv/drive/drive.h"

// CRC-32 as zlib and the rippers' logs compute it (reflected polynomial
// 0xEDB88320). The state runs un-inverted: start from 0xFFFFFFFF and invert
// the final state.
uint32_t crc32_update(uint32_t state, const uint8_t* bytes, size_t size);

// The table method alone, eight bytes a step (every processor).
uint32_t crc32_update_tables(uint32_t state, const uint8_t* bytes, size_t size);

// The checksums of one track's bytes as secure rippers print them: the CRC32
// of the bytes, and the AccurateRip v1 and v2 sums over its 32-bit stereo
// sample frames.
//
// AccurateRip weights each frame by its 1-based position in the track; v1
// keeps the low 32 bits of each product, v2 adds the high 32 bits as well.
// The first track of a disc leaves out its first five sectors less one frame
// (2,939 frames), the last track its last five sectors (2,940 frames), as
// drives with different read offsets cannot agree on those.

// The running AccurateRip sums: the low halves of the products (v1) and
// their high halves (what v2 adds to v1).
struct accuraterip_lanes {
    uint32_t low = 0;
    uint32_t high = 0;
};

// Adds `frames` little-endian 32-bit frames, the first at 1-based position
// `position` + 1, in the fastest way the processor has.
void accuraterip_add(accuraterip_lanes& sums, const uint8_t* bytes, size_t frames, uint32_t position);

// The same one frame at a time (every processor).
void accuraterip_add_scalar(accuraterip_lanes& sums, const uint8_t* bytes, size_t frames, uint32_t position);

struct track_checksum_values {
    uint32_t crc32 = 0;
    uint32_t accuraterip_v1 = 0;
    uint32_t accuraterip_v2 = 0;
};

class track_checksums {
public:
    track_checksums(bool first_of_disc, bool last_of_disc);

    // Adds the next bytes of the track (little-endian frames of two 16-bit
    // samples; a frame may be split between calls).
    void add(const uint8_t* bytes, size_t size);

    // The sums of everything added so far, the last track's tail left out.
    track_checksum_values values() const;

private:
    void add_frames(const uint8_t* bytes, size_t frames);

    uint32_t crc_ = 0xFFFFFFFFu;
    uint32_t v1_ = 0;
    uint32_t v2_ = 0;
    uint32_t position_ = 0;     // 1-based position of the last frame taken in
    uint32_t skip_before_ = 0;  // frames at positions up to this are left out
    uint8_t partial_[4] = {};
    size_t partial_size_ = 0;
    // The last track's most recent frames, held back until later ones show
    // they are not among its last five sectors.
    std::vector<uint32_t> held_;
    size_t held_next_ = 0;
    size_t held_count_ = 0;
};

// "1A2B3C4D".
void track_checksum_hex(uint32_t value, char out[9]);

// The SHA-256 of `size` bytes in 64 lower-case hex digits, from a kept
// library (nettle; the system's CNG on Windows); empty when the system
// cannot compute it.
std::string sha256_hex(const uint8_t* bytes, size_t size);
// A 32-byte digest in 64 lower-case hex digits.
std::string sha256_digest_hex(const uint8_t digest[32]);

// The identifiers by which databases know a disc, computed from its table
// of contents alone.

struct disc_ids {
    // AccurateRip: the number of audio tracks; the sum of their starts and
    // the disc's lead-out; the sum of each start (at least 1) times the
    // audio track's index from 1, the lead-out counted as one more track;
    // and the freedb id over all tracks.
    int accuraterip_tracks = 0;
    uint32_t accuraterip_id1 = 0;
    uint32_t accuraterip_id2 = 0;
    uint32_t freedb = 0;
    std::string musicbrainz;  // empty for a disc without an id (no audio track)
};

disc_ids disc_ids_of(const disc_layout& disc);

// "003-0001b3a4-0004c8b1-1f0b7a03", as AccurateRip names a disc.
std::string disc_accuraterip_id(const disc_ids& ids);
// "1f0b7a03".
std::string disc_freedb_id(const disc_ids& ids);

// The MusicBrainz disc id (libdiscid's), of the tracks and the lead-out that
// libdiscid takes from a drive's table: the disc's first track, a data track
// too, up to the last audio track of the audio session; the lead-out that
// session's end (an Enhanced CD's is the session gap before its data track);
// while the lead-out lies before the last track's start, that track left out
// and the lead-out the gap before it. Empty when no audio track remains.
std::string disc_musicbrainz_id(const disc_layout& disc);

// A disc's entries in the AccurateRip database, as the response file the
// database serves for it holds them: one chunk a pressing (or a set of
// submissions), each with the disc's ids and an entry per track from the
// disc's first track on.
struct accuraterip_entry {
    uint8_t confidence = 0;     // how many rips agreed
    uint32_t crc = 0;           // the track's sum, v1 or v2 (which is not said)
    uint32_t sector_450 = 0;    // the v1-style sum of the track's sector 450 alone
};

struct accuraterip_chunk {
    int tracks = 0;
    uint32_t id1 = 0, id2 = 0, freedb = 0;
    std::vector<accuraterip_entry> entries;
};

// Parses the bytes of such a file; false with what is wrong with them.
bool accuraterip_parse(const std::vector<uint8_t>& bytes, std::vector<accuraterip_chunk>& chunks,
                       std::string& error);
