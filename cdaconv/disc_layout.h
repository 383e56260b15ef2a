// The disc in a drive as its table of contents gives it: the tracks, where
// they start and how long they are, and the lead-out. Read through the
// platform's drive interface, with no track opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_toc.h"

struct disc_track {
    int number = 0;
    int32_t start = 0;   // logical sector
    int32_t length = 0;  // sectors, up to the next track or the lead-out
    bool data = false;
};

struct disc_layout {
    std::vector<disc_track> tracks;  // disc order
    int32_t lead_out = 0;            // logical sector

    const disc_track* track(int number) const;
    // The tracks of the audio session: all but a data track that closes an
    // enhanced CD. Its audio ends 11,400 sectors before the data track (the
    // gap between the sessions), or at the data track where it lies closer.
    size_t audio_session_tracks() const;
    int32_t audio_session_lead_out() const;
    // Whether track `number` is an audio track of the audio session, and
    // whether it is that session's first or last.
    bool audio_session_place(int number, bool* first, bool* last) const;
};

// Reads the table of contents of drive "D:". Returns false with a message
// when the drive or its disc cannot be read.
bool disc_read_layout(const std::string& drive, disc_layout& out, std::string& message);

// The same from a table of contents already read from drive "D:".
bool disc_layout_from_toc(const cd_toc& toc, const std::string& drive, disc_layout& out, std::string& message);

// The drive ("D:") of a track file's path, upper case; empty when the path
// names none.
std::string disc_drive_of(const std::string& track_path);
