// The disc in a drive, as cdaconv sees it through the platform's drive
// interface: its table of contents and layout, the track files the drive
// shows, and the causes of a refusal in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cd_toc.h"

// The disc in a drive as its table of contents gives it: the tracks, where
// they start and how long they are, and the lead-out. Read through the
// platform's drive interface, with no track opened.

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

// Reads the table of contents of the disc in drive `letter` (upper case).
// False with the one-line cause: why the drive does not open, or that it
// holds no disc.
bool drive_read_toc(char letter, cd_toc& toc, std::string& cause);

// What the disc image in drive `letter` says about how it is read (a data
// file found under another name, a damaged part left out), one line each.
std::vector<std::string> drive_image_notes(char letter);

// "tracks 1-3" or "track 3": the track numbers the table of contents names.
std::string drive_track_range(const cd_toc& toc);

// The data tracks of the disc, in disc order.
std::vector<int> drive_data_tracks(const cd_toc& toc);

// Why track `number` of the disc in drive `letter` cannot be served, from the
// table of contents; empty when the table shows no cause.
std::string drive_track_refusal(const cd_toc& toc, char letter, int number);

// Where the disc image in drive `letter` ends inside track `number`, in
// sectors from the track's start, after a read of the track was refused at
// sector `refused` (from the track's start): the table of contents has its
// lead-out inside the track, or the image holds no data for a sector of the
// refused read (a data file shorter than its cue sheet). None when the
// refusal is something else.
std::optional<int64_t> drive_image_end(char letter, const cd_toc& toc, int number, int64_t refused);

// The track files a drive shows, as a converter lists them: the .cda files
// of the drive's root on Windows, the framework's track files elsewhere.
// One file per platform (track_list_posix.cpp, track_list_win32.cpp).

// The track numbers of drive `letter`'s track files, in disc order. False
// with the one-line cause when the drive cannot be listed.
bool track_list_drive(char letter, std::vector<int>& tracks, std::string& cause);
