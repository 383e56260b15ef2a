// The identifiers by which databases know a disc, computed from its table
// of contents alone.
#pragma once

#include <cstdint>
#include <string>

#include "cdaconv/disc_layout.h"

struct disc_ids {
    // AccurateRip: the sum of the audio session's track starts and its
    // lead-out; the sum of each start (at least 1) times its track's index,
    // the lead-out counted as one more track; and the freedb id.
    int accuraterip_tracks = 0;
    uint32_t accuraterip_id1 = 0;
    uint32_t accuraterip_id2 = 0;
    uint32_t freedb = 0;
    std::string musicbrainz;  // empty where this build cannot compute it
};

disc_ids disc_ids_of(const disc_layout& disc);

// "003-0001b3a4-0004c8b1-1f0b7a03", as AccurateRip names a disc.
std::string disc_accuraterip_id(const disc_ids& ids);
// "1f0b7a03".
std::string disc_freedb_id(const disc_ids& ids);

// The MusicBrainz disc id of the audio session (libdiscid where the build
// has it); empty when it cannot be computed.
std::string disc_musicbrainz_id(const disc_layout& disc);
