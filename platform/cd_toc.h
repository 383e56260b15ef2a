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
// digital copy permitted, a data track, four-channel audio.
inline constexpr uint8_t cd_toc_control_pre_emphasis = 0x01;
inline constexpr uint8_t cd_toc_control_copy_permitted = 0x02;
inline constexpr uint8_t cd_toc_control_data = 0x04;
inline constexpr uint8_t cd_toc_control_four_channel = 0x08;

// What a drive says of the disc's sessions, asked after its table of
// contents: whether the last track begins a later session than the track
// before it (an Enhanced CD, whose second session holds a data track).
enum class cd_toc_session : uint8_t {
    unknown,  // the drive does not say
    one,      // the last track lies in the session of the tracks before it
    later,    // the last track begins a later session
};

// Sectors between the end of an Enhanced CD's audio session and its data
// track: the first session's lead-out, the second's lead-in and the data
// track's pregap, none of them audio a drive can read.
inline constexpr int32_t cd_toc_session_gap = 11400;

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
    // Not the drive's record: its answer on the sessions, which cd_toc_read
    // asks for after the table (unknown where the drive gives none).
    cd_toc_session last_session;
    // Not the drive's record either: where a disc image says the audio
    // before its closing data track ends, when the sectors between (the
    // data track's pregap, or a gap before it) hold no audio (0 where the
    // source says nothing). The last audio track ends there.
    int32_t audio_end;
};

static_assert(sizeof(cd_toc_entry) == 8);
// The drive's record is the first 804 bytes.
static_assert(offsetof(cd_toc, last_session) == 804);
static_assert(offsetof(cd_toc, entries) == 4);

// The logical sector of an entry's address.
inline constexpr int32_t cd_toc_entry_sector(const cd_toc_entry& e)
{
    return cd_msf_to_sector(e.address[1], e.address[2], e.address[3]);
}
