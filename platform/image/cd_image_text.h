// The text of a disc image's sheet (a cue sheet, a cdrdao TOC file): read
// whole once, and its characters as UTF-8.
#pragma once

#include <string>

// Reads the sheet at `path` into *text. Returns an empty string, or why not
// (a FIFO or a folder, an unreadable file, one of more than 1 MiB, which no
// sheet of a CD is: "a `kind` of more than 1 MiB").
std::string cd_image_text_read(const char* path, const char* kind, std::string* text);

// Text that is valid UTF-8 as it is; otherwise its bytes taken as
// ISO 8859-1 (as CD-Text and older sheets hold them) and written as UTF-8.
std::string cd_image_text_utf8(const std::string& text);
