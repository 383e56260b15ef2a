// The disc under the real framework: an image in a drive, its track files
// laid out where their paths point (the real file layer opens a real file),
// and the drive's opens and releases counted. Natively a BIN/CUE image in a
// drive letter of the platform's drive backend, counted by the fault
// interposer; under wine the emulated CD drive, counted by its log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/disc_image/disc_image.h"

struct drive_use {
    int opens = 0;
    int releases = 0;
};

class real_disc {
public:
    // A disc of `tracks` (numbered from 1) in the drive. Returns an empty
    // string or what failed.
    std::string insert(const std::vector<disc_image_track>& tracks);
    // The disc of an existing BIN/CUE image (a path of the build machine).
    std::string insert_image(const std::string& cue);

    // The track file's path: drive letter, colon, backslash, TrackNN.cda.
    std::string track_path(int track) const;
    uint32_t track_start(int track) const;
    uint32_t track_sectors(int track) const { return lengths_.at(static_cast<size_t>(track - 1)); }
    // Bytes of the image's `count` sectors from disc sector `first` on.
    std::vector<uint8_t> image_sectors(uint32_t first, uint32_t count) const;
    std::vector<uint8_t> track_bytes(int track) const { return image_sectors(track_start(track), track_sectors(track)); }

    // Opens and releases of the drive since the last reset.
    void reset_drive_use();
    drive_use drive_use_now() const;

private:
    std::string bin_;
    std::vector<uint32_t> lengths_;
};
