// The sync word that begins every DTS Coherent Acoustics frame, in the four
// packings a stream comes in: 16-bit words big- or little-endian (as an
// encoder writes them), or 14 payload bits in each 16-bit word, big- or
// little-endian (as a DTS audio CD carries them).
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class dts_packing_of_sync { none, be16, le16, be14, le14 };

// The packing whose 32-bit sync word begins at `p` (4 bytes readable).
inline dts_packing_of_sync dts_sync_word_at(const uint8_t* p)
{
    const uint8_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    if (b0 == 0x7F && b1 == 0xFE && b2 == 0x80 && b3 == 0x01)
        return dts_packing_of_sync::be16;
    if (b0 == 0xFE && b1 == 0x7F && b2 == 0x01 && b3 == 0x80)
        return dts_packing_of_sync::le16;
    if (b0 == 0x1F && b1 == 0xFF && b2 == 0xE8 && b3 == 0x00)
        return dts_packing_of_sync::be14;
    if (b0 == 0xFF && b1 == 0x1F && b2 == 0x00 && b3 == 0xE8)
        return dts_packing_of_sync::le14;
    return dts_packing_of_sync::none;
}

// In the 14-bit packings the sync runs on into the next word: its top four
// payload bits are set (0x07Fx as a word). True when the sync at `p` (6 bytes
// readable) is whole; the 16-bit packings need nothing more.
inline bool dts_sync_is_whole(const uint8_t* p, dts_packing_of_sync packing)
{
    switch (packing) {
    case dts_packing_of_sync::be14:
        return p[4] == 0x07 && (p[5] & 0xF0) == 0xF0;
    case dts_packing_of_sync::le14:
        return (p[4] & 0xF0) == 0xF0 && p[5] == 0x07;
    case dts_packing_of_sync::be16:
    case dts_packing_of_sync::le16:
        return true;
    case dts_packing_of_sync::none:
        break;
    }
    return false;
}
