// One data file of a disc image (a cue sheet's FILE): where its sectors'
// bytes lie and in which byte order, read with pread straight into the
// caller's buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/cd_image_flac.h"

enum class cd_image_file_format {
    binary,    // raw sectors, audio little-endian
    motorola,  // raw sectors, audio big-endian
    wave,      // RIFF WAVE, 16-bit 44.1 kHz stereo PCM; or FLAC of the same, by its content
};

struct cd_image_file {
    int fd = -1;
    std::string name;       // as the sheet names it, for messages
    uint64_t data_offset = 0;  // of the first sector's first byte
    uint64_t data_bytes = 0;   // present from data_offset on
    bool swap_samples = false;
    std::shared_ptr<cd_image_flac> flac;  // a FLAC file's decoder; null for PCM read with pread
};

// Opens `path` as a file of `format`. Returns an empty string, or why not.
std::string cd_image_file_open(const std::string& path, cd_image_file_format format,
                               cd_image_file* file);
void cd_image_file_close(cd_image_file* file);

// Reads `bytes` at `offset` from the file's data into `out`. A partial last
// sector (of 2352 bytes) is padded with zeros; false for bytes past that, or
// when bytes the file held at its open are not there now.
bool cd_image_file_read(const cd_image_file& file, uint64_t offset, uint32_t bytes, uint8_t* out);

