// The text of a cdrdao TOC file as a list of tracks, each a list of the
// pieces its data is made of. Only the syntax is read here; the data files
// are opened and the disc laid out by the TOC reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_disc_text.h"

struct cd_toc_piece {
    enum class kind {
        zeros,  // SILENCE, ZERO, PREGAP: `length` bytes of nothing in the image
        file,   // FILE, AUDIOFILE, DATAFILE
        start,  // START or the end of a PREGAP: INDEX 01 begins here
    };
    kind what = kind::zeros;
    int line = 0;
    std::string name;     // the data file, as written
    bool swap = false;    // SWAP: the file's samples are little-endian
    uint64_t offset = 0;  // #offset, in bytes
    uint64_t start = 0;   // of the piece in the file from `offset`, in bytes
    // Length in bytes of the track's sectors as the file holds them; -1 for
    // "to the end of the file"; for a START, its position (-1: here).
    int64_t length = -1;
};

struct cd_toc_sheet_track {
    int line = 0;
    bool audio = true;
    uint32_t block = 2352;  // bytes a sector of the track takes in a data file
    bool raw = true;        // the file holds whole 2352-byte sectors
    // Control bits of the table of contents the track's flags set
    // (cd_toc_control_pre_emphasis, _copy_permitted, _four_channel).
    uint8_t flags = 0;
    // INDEX 02, 03, ...: sectors from the track's START.
    std::vector<uint64_t> indexes;
    std::string isrc;
    cd_disc_text_fields text;
    std::vector<cd_toc_piece> pieces;
};

struct cd_toc_sheet {
    std::string catalog;
    cd_disc_text_fields text;
    std::vector<cd_toc_sheet_track> tracks;
};

// Reads a TOC file's text. Returns an empty string, or why it is refused
// ("line 7: ..."), with nothing of it kept.
std::string cd_toc_sheet_parse(const std::string& text, cd_toc_sheet* sheet);
