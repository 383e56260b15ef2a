// The layout of a disc as its table of contents and the drive's answer on
// its sessions give it: which tracks hold data, the audio hidden before
// the first track, which tracks make the audio session and where that session ends. The plug-in's track reader, the
// framework's track files and cdaconv's disc model, its ids and its reads
// all take the disc's layout from here.
#pragma once

#include <cstdint>

#include "platform/cd_toc.h"

// Whether track `number` of the table holds data (control bit 0x04); false
// for a number the table does not hold.
bool cd_toc_data_track(const cd_toc& toc, int number);

// The sectors before the disc's first track (track 1, or the first of a
// table numbered from a later track) when it is an audio track that can be
// served and starts after the disc's first sector: audio hidden in its
// pregap. 0 when there are none.
int32_t cd_toc_hidden_track_sectors(const cd_toc& toc);

// The disc's first session, the one that holds its audio.
//
// An Enhanced CD closes with a data track in a later session: where the
// drive says so, or, where it does not say, where the data track starts
// more than cd_toc_session_gap sectors after the audio track before it. Its
// audio session then ends that gap before the data track (at the data
// track where it lies closer), and holds every track but the data track.
// Any other disc is one session to the reader of audio: all its tracks,
// ending at the disc's lead-out, a data track among them or not.
struct cd_toc_audio_session {
    int last_track = 0;        // the session's last track; 0 for a table that names none
    int last_audio_track = 0;  // its last audio track; 0 when it holds none
    int32_t lead_out = 0;      // the logical sector after the session's last
    bool enhanced = false;     // an Enhanced CD's data track follows in a later session
};

// The audio session of a table that cd_toc_check accepts; all zeros for
// one it does not.
cd_toc_audio_session cd_toc_audio_session_of(const cd_toc& toc);
