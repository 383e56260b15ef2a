// Whether a track begins with DTS Coherent Acoustics frames.
#pragma once

#include <cstdint>

class cd_track_reader;

// Reads the first eight sectors of the track through `scan_reader` (opened,
// at the track's first sector) and answers whether a DTS frame header that
// libdca accepts begins in them. Keeps nothing between calls.
bool cda_detect_dts(cd_track_reader& scan_reader);
