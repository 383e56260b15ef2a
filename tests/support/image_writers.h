// Generators of the disc images other programs write, for the tests: Nero
// images (disc-at-once and track-at-once, both footer versions, with or
// without CD-Text), CD-Text packs, and the seeded audio they hold. Each
// gives, beside the image's bytes, the disc it describes, built from the
// same bytes by the rules of the format, not by the reader under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using image_bytes = std::vector<uint8_t>;

// `sectors` sectors of noise-like 16-bit PCM, the same for the same seed.
image_bytes seeded_audio(uint32_t sectors, uint32_t seed);
// Every 16-bit sample with its bytes swapped (little- to big-endian).
image_bytes byte_swapped(image_bytes bytes);
// A RIFF WAVE file of 44.1 kHz 16-bit stereo `pcm`.
image_bytes wave_file(const image_bytes& pcm);

// One CD-Text item: pack type (0x80 title, 0x81 performer, 0x8E ISRC or
// UPC), track (0 for the disc) and its text.
struct cd_text_item {
    uint8_t type;
    uint8_t track;
    std::string text;
};
// The packs of language block 0 for a disc of `tracks` tracks: the items'
// text packs in order, then the three size-information packs, each with
// its CRC.
image_bytes cd_text_packs(const std::vector<cd_text_item>& items, int tracks);

struct nrg_track_layout {
    uint32_t sectors = 0;  // from INDEX 01 to the track's end
    uint32_t pregap = 0;   // INDEX 00 sectors before INDEX 01 (disc-at-once only; track 1 has the lead-in's more)
    bool data = false;     // a Mode 1 track of 2048-byte sectors
    std::string isrc;
    uint8_t control = 0;   // the CUEX entries' control bits beside the data bit (pre-emphasis 1, copy 2, four channels 8)
};

struct nrg_layout {
    std::vector<nrg_track_layout> tracks;
    bool track_at_once = false;  // ETN2/ETNF instead of CUEX and DAOX/DAOI
    bool old_footer = false;     // "NERO" with 32-bit offsets (ETNF, CUES, DAOI)
    std::string mcn;             // the catalog number in the DAO chunk
    bool with_text = false;
    image_bytes text;            // the CDTX chunk's content, when with_text
    uint32_t seed = 1;
    // Sectors of the lead-in's gap that a disc-at-once image holds before
    // track 1 (Nero writes all 150; CUEX places them before sector 0).
    uint32_t lead_in = 150;
};

struct nrg_image {
    image_bytes file;
    std::vector<int32_t> starts;  // each track's INDEX 01 sector, then the lead-out
    image_bytes disc;             // every sector from 0 to the lead-out as a drive reads it
};

nrg_image nrg_build(const nrg_layout& layout);
