// The tables of contents a converter hands over for the track files of its
// drives (host_track_files_from_toc), one per drive letter.
#pragma once

#include <cstdint>

#include "framework/format/track_file.h"

// The track file of `path` from the table handed over for its drive: true
// with *found telling whether the table holds the track; false when no
// table was handed over for that drive (or the path names none).
bool track_file_from_handed_table(const char* path, uint8_t out[cd_track_file_size], bool* found);
