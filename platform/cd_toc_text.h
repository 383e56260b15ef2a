// What a cdrdao TOC file says about its audio data that libcdio's cdrdao
// driver does not use: the files of its tracks. Raw audio files of a TOC hold
// big-endian samples; a ".wav" file has a header libcdio does not skip.
#pragma once

#include <string>
#include <vector>

struct cd_toc_text {
    std::vector<std::string> files;  // FILE, AUDIOFILE and DATAFILE names, in order
    bool swap = false;               // a SWAP keyword anywhere
};

cd_toc_text cd_toc_text_scan(const std::string& text);
