// Writes audio-CD disc images (one BIN file and its CUE sheet) for tests,
// benchmarks and the demo disc.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct disc_image_track {
    uint32_t sectors = 0;  // length in 2352-byte sectors
    // Fills the 2352 bytes of sector `index` (counted from the track's start).
    // Null leaves the track's bytes as holes of a sparse file (zeros).
    std::function<void(uint32_t index, uint8_t* sector)> fill;
    // A data track ("MODE1/2352" in the cue sheet) instead of an audio one.
    bool data = false;
};

// Writes `cue_path` and, beside it, the BIN file named like it with ".bin":
// the tracks one after the other from sector 0, numbered from `first_track`,
// each "TRACK nn AUDIO" (or "MODE1/2352") with "INDEX 01 mm:ss:ff". Returns an
// empty string, or what failed.
std::string write_bin_cue(const std::string& cue_path, const std::vector<disc_image_track>& tracks,
                          int first_track = 1);
