// The track files a drive shows, as a converter lists them: the .cda files
// of the drive's root on Windows, the framework's track files elsewhere.
// One file per platform (track_list_posix.cpp, track_list_win32.cpp).
#pragma once

#include <string>
#include <vector>

// The track numbers of drive `letter`'s track files, in disc order. False
// with the one-line cause when the drive cannot be listed.
bool track_list_drive(char letter, std::vector<int>& tracks, std::string& cause);
