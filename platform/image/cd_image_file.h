// One data file of a disc image (a cue sheet's FILE): where its sectors'
// bytes lie and in which byte order, read through the platform's file layer
// (platform/cd_file.h) in large blocks ahead of the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/cd_file.h"
#include "platform/image/cd_image_flac.h"

enum class cd_image_file_format {
    binary,    // raw sectors, audio little-endian
    motorola,  // raw sectors, audio big-endian
    wave,      // RIFF WAVE, 16-bit 44.1 kHz stereo PCM; or FLAC of the same, by its content
};

struct cd_image_file {
    cd_file_handle handle = cd_file_closed;
    std::string name;       // as the sheet names it, for messages
    uint64_t data_offset = 0;  // of the first sector's first byte
    uint64_t data_bytes = 0;   // present from data_offset on
    bool swap_samples = false;
    std::shared_ptr<cd_image_flac> flac;  // a FLAC file's decoder; null for PCM read as it lies
    // The block read ahead: a reader of 4-sector packets costs one pread
    // a block instead of one a packet. Reading an image in 9,408-byte
    // preads measured up to 18 % of a rip's time in the kernel's per-call
    // work; 256 KiB blocks take that away and stay in the processor's cache for
    // the copy into the packet. Mapping the file instead would save that
    // copy but turn a file cut while it is read into a SIGBUS where a pread
    // simply comes back short.
    // A copy of the file starts with an empty block of its own.
    struct read_ahead {
        read_ahead() = default;
        read_ahead(const read_ahead&) {}
        read_ahead& operator=(const read_ahead&)
        {
            size = 0;
            return *this;
        }
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t start = 0;  // data offset of bytes[0]
        uint32_t size = 0;   // bytes held
    };
    mutable read_ahead ahead;
};

// Opens `path` as a file of `format`. Returns an empty string, or why not.
std::string cd_image_file_open(const std::string& path, cd_image_file_format format,
                               cd_image_file* file);
void cd_image_file_close(cd_image_file* file);

// Reads `bytes` at `offset` from the file's data into `out`, through the
// file's read-ahead block (not safe for two threads on one file). A partial last
// sector (of 2352 bytes) is padded with zeros; false for bytes past that, or
// when bytes the file held at its open are not there now.
bool cd_image_file_read(const cd_image_file& file, uint64_t offset, uint32_t bytes, uint8_t* out);

