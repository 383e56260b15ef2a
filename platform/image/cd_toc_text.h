// What a cdrdao TOC file says about its audio data that libcdio's cdrdao
// driver does not use (the files of its tracks: raw audio files of a TOC
// hold big-endian samples; a ".wav" file has a header libcdio does not
// skip), and the checks its text passes before that driver parses it.
#pragma once

#include <string>
#include <vector>

struct cd_toc_text {
    std::vector<std::string> files;  // FILE, AUDIOFILE and DATAFILE names, in order
    bool swap = false;               // a SWAP keyword anywhere
};

cd_toc_text cd_toc_text_scan(const std::string& text);

// Why the text of a TOC file is not given to libcdio's cdrdao parser, or an
// empty string: binary content (a NUL byte ends the parser's line early), a
// file of more than 1 MiB, or a TRACK statement without its mode word, as
// the parser reads lines (511 bytes at most: the rest of a longer line is a
// line of its own). A TRACK without a mode leaves the track's sector size at
// zero, and libcdio divides the data file's size by it (SIGFPE).
std::string cd_toc_text_refusal(const std::string& text);
