// A cue sheet's text as burners read it: the FILE, TRACK, INDEX, PREGAP and
// POSTGAP commands, in order, and the REM SESSION lines of a multi-session
// disc's sheet. Titles, performers, other REM lines and the other CD-Text
// and catalogue commands say nothing about where audio lies and are skipped
// whatever they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
};

struct cd_cue_sheet {
    std::vector<cd_cue_sheet_file> files;
    std::vector<cd_cue_sheet_track> tracks;  // 1 to 99 of them
};

// Reads the sheet `text`: UTF-8 (a byte-order mark dropped) or UTF-16 with
// its byte-order mark, lines ended by LF, CR LF or CR alone. Returns an
// empty string, or why it is no sheet this reads ("line 7: INDEX 01 before
// any TRACK").
std::string cd_cue_sheet_parse(const std::string& text, cd_cue_sheet* sheet);
