// The disc's table of contents as a CD-ROM drive returns it.
//
// The layout is the one Windows' CDROM_TOC uses (4 header bytes, then 100
// 8-byte track entries), so the Windows backend can have the drive write
// straight into it; other backends fill the same record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cd_geometry.h"

inline constexpr int cd_toc_max_entries = 100;

// Bits of an entry's control field: audio recorded with pre-emphasis,
// digital copy permitted, a data track.
inline constexpr uint8_t cd_toc_control_pre_emphasis = 0x01;
inline constexpr uint8_t cd_toc_control_copy_permitted = 0x02;
inline constexpr uint8_t cd_toc_control_data = 0x04;

struct cd_toc_entry {
    uint8_t reserved;
    uint8_t control_adr;   // control in the low nibble, ADR in the high one
    uint8_t track_number;  // 0xAA for the lead-out
    uint8_t reserved1;
    uint8_t address[4];    // [1] minutes, [2] seconds, [3] frames (75 a second)
};

struct cd_toc {
    uint8_t length[2];     // big-endian byte count that follows these two bytes
    uint8_t first_track;
    uint8_t last_track;
    cd_toc_entry entries[cd_toc_max_entries];  // disc order, lead-out behind the last track
};

static_assert(sizeof(cd_toc_entry) == 8);
static_assert(sizeof(cd_toc) == 804);
static_assert(offsetof(cd_toc, entries) == 4);

// The logical sector of an entry's address.
inline constexpr int32_t cd_toc_entry_sector(const cd_toc_entry& e)
{
    return cd_msf_to_sector(e.address[1], e.address[2], e.address[3]);
}
