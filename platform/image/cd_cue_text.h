// What a cue sheet's text must satisfy before libcue parses it, and what
// libcue does not keep of it: the type of each FILE.
#pragma once

#include <string>
#include <vector>

#include "platform/image/cd_image_file.h"

struct cd_cue_file_type {
    std::string name;  // as libcue gives it back for the tracks
    std::string type;  // BINARY, MOTOROLA, WAVE, ...
};

// Removes a UTF-8 byte-order mark and checks the limits of libcue's lexer
// (tokens under its 1024-byte buffer, 1 to 99 tracks). Returns an empty
// string, or why the sheet is refused.
std::string cd_cue_text_prepare(std::string& text);

// The FILE statements of the sheet in order, with their type keywords.
std::vector<cd_cue_file_type> cd_cue_text_files(const std::string& text);

// The number of the sheet's first TRACK (libcue numbers tracks from 1 in
// order); 1 when it gives none.
int cd_cue_text_first_track(const std::string& text);

// The format of a type keyword; false for types no disc image holds here
// (AIFF, MP3, FLAC, unknown).
bool cd_cue_file_format(const std::string& type, cd_image_file_format* format);
