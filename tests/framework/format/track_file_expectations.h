// The track file of track 2 of a disc of two tracks, 300 and 450 sectors
// long, from sector 0: worked out by hand from the layout.
#pragma once

#include <cstdint>
#include <vector>

inline const std::vector<uint8_t> expected_track_02_of_300_450 = {
    'R', 'I', 'F', 'F', 36, 0, 0, 0, 'C', 'D', 'D', 'A', 'f', 'm', 't', ' ',
    24, 0, 0, 0,       // chunk size
    1, 0, 2, 0,        // version 1, track 2
    0x00, 0x14, 0, 0,  // serial: 0:02:00 + 0:06:00 + 0:12:00 as 0x000200 + 0x000600 + 0x000C00
    0x2C, 0x01, 0, 0,  // first sector 300
    0xC2, 0x01, 0, 0,  // 450 sectors
    0, 6, 0, 0,        // starts at 0:06:00 (sector 300 + 150)
    0, 6, 0, 0,        // lasts 0:06:00
};
