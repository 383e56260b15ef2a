// The one reading of a drive's table of contents, and the one set of rules
// by which a track of it can be served. The plug-in's track reader, the
// framework's track files and cdaconv all read and judge a disc through
// cd_toc_read and cd_toc_track (and its layout through
// platform/cd_toc_session.h), so no two of them can disagree about a track.
#pragma once

#include <cstdint>

#include "platform/cd_drive.h"
#include "platform/cd_toc.h"

// Why a drive's table of contents, or a track of it, cannot be served.
enum class cd_toc_status : uint8_t {
    ok,
    not_opened,           // nothing was read yet
    no_drive,             // the drive does not open
    unreadable_toc,       // the drive gives no table of contents: no disc, request refused
    no_tracks,            // the table names no tracks: first and last outside 1..99, or reversed
    no_track,             // the path names no track number
    not_on_disc,          // the number lies outside the disc's first..last track
    before_program_area,  // the track starts before 0:02:00
    no_sectors,           // the track ends where it starts, or before
    past_lead_out,        // the track starts at the disc's lead-out or ends past it
    data_track,           // the track holds data (control bit 0x04), not audio
};

// A few words for a status ("no such track on the disc").
const char* cd_toc_status_text(cd_toc_status status);

// Reads the table of contents of an opened drive into *toc, with the
// drive's answer on its sessions, and checks it: ok, unreadable_toc (the
// table is then all zeros) or no_tracks.
cd_toc_status cd_toc_read(cd_drive drive, cd_drive_handle opened, cd_toc* toc);

// The check cd_toc_read makes of a table read: ok when its first and last
// track numbers make a range within 1..99, else no_tracks.
cd_toc_status cd_toc_check(const cd_toc& toc);

// Where a track lies: its first and last sector (inclusive).
struct cd_toc_span {
    int32_t first_sector = 0;
    int32_t last_sector = 0;
};

// Whether track `number` (0: the path named none) of a table that
// cd_toc_read accepted can be served, and if so where it lies. Track n
// starts at entry n - first and ends one sector before the entry after it,
// the lead-out for the last track; the last audio track of an Enhanced CD
// ends with its audio session (platform/cd_toc_session.h), or earlier where
// a disc image says its audio ends (cd_toc::audio_end). *span is set for
// every track the table holds, whatever its status; a data track is that
// first.
cd_toc_status cd_toc_track(const cd_toc& toc, int32_t number, cd_toc_span* span);

// The lead-out entry of a table that cd_toc_read accepted.
inline const cd_toc_entry& cd_toc_lead_out(const cd_toc& toc)
{
    return toc.entries[toc.last_track - toc.first_track + 1];
}
