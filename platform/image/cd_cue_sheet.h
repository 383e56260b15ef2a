// A cue sheet's text as burners read it: the FILE, TRACK, INDEX, PREGAP and
// POSTGAP commands, in order, the REM SESSION lines of a multi-session
// disc's sheet, and what the sheet says beside the audio: CATALOG,
// CDTEXTFILE, ISRC, FLAGS and the CD-Text TITLE, PERFORMER and SONGWRITER
// of the disc (before the first TRACK) and of each track. Other REM lines
// and commands of other programs are skipped whatever they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_disc_text.h"

struct cd_cue_sheet_file {
    std::string name;  // as the sheet writes it
    std::string type;  // BINARY, MOTOROLA, WAVE, ... upper case; empty when none is given
};

struct cd_cue_sheet_index {
    int number = 0;     // 0 (the gap before the track) to 99
    int file = 0;       // the FILE the index lies in (index into the sheet's files)
    int64_t frame = 0;  // sectors from the start of that file
};

struct cd_cue_sheet_track {
    int number = 0;              // as the sheet writes it, 1 to 99
    std::string mode;            // AUDIO, MODE1/2048, ... upper case
    uint32_t block_bytes = 0;    // bytes a sector of this mode takes in its file
    bool audio = false;
    int64_t pregap = 0;          // PREGAP: sectors of silence no file holds
    int64_t postgap = 0;         // POSTGAP
    int session = 1;             // REM SESSION nn before the track (a multi-session disc's sheet)
    std::vector<cd_cue_sheet_index> indexes;  // in rising number, INDEX 01 among them
    std::string isrc;
    bool pre_emphasis = false;   // FLAGS PRE
    bool copy_permitted = false; // FLAGS DCP
    bool four_channel = false;   // FLAGS 4CH
    cd_disc_text_fields text;    // UTF-8
};

struct cd_cue_sheet {
    std::string catalog;
    std::string cdtext_file;     // CDTEXTFILE, as the sheet writes it
    cd_disc_text_fields text;    // UTF-8
    std::vector<cd_cue_sheet_file> files;
    std::vector<cd_cue_sheet_track> tracks;  // 1 to 99 of them
};

// Reads the sheet `text`: UTF-8 (a byte-order mark dropped) or UTF-16 with
// its byte-order mark, lines ended by LF, CR LF or CR alone. Returns an
// empty string, or why it is no sheet this reads ("line 7: INDEX 01 before
// any TRACK").
std::string cd_cue_sheet_parse(const std::string& text, cd_cue_sheet* sheet);
