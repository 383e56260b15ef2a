// Whether a track begins with DTS Coherent Acoustics frames.
#pragma once

#include <cstdint>

class cd_track_reader;

// Reads the first eight sectors of the track through `scan_reader` (opened,
// at the track's first sector) and answers whether a DTS frame header that
// libdca accepts begins in them. When it does and `channels` is not null,
// *channels is what the header's frames decode to: the channels of its
// arrangement and the LFE channel (2 for an arrangement the core does not
// name). Keeps nothing between calls.
bool cda_detect_dts(cd_track_reader& scan_reader, int* channels = nullptr);
