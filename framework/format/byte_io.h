// The byte stream behind an opened input file (the framework's ByteIOContext,
// opaque to plug-ins): a file opened for reading, or the bytes of a track
// file that the platform would show but this system's file system does not
// (see framework/format/track_file.h).
#pragma once

#include <cstdint>
#include <fstream>

#include "framework/format/track_file.h"
#include "framework/framework_host.h"

struct ByteIOContext {
    std::ifstream file;                       // when an existing file backs the stream
    bool in_memory = false;                   // else the track file's bytes below
    uint8_t memory[cd_track_file_size] = {};
    int64_t memory_size = 0;
    int64_t position = 0;                     // of the memory stream
};

// Opens `path` for reading: an existing file as it is, else the track file of
// the drive and track the path names. Returns 0 and *out, or AVERROR_EIO when
// there is neither; AVERROR_ENOMEM when the stream cannot be allocated.
int byte_io_open(const char* path, ByteIOContext** out);
void byte_io_close(ByteIOContext* s);
