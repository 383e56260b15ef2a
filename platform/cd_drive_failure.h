// Why the drive of a device path cannot be opened, in words for the user.
#pragma once

#include <cstdint>
#include <string>

// One line that names the cause for the device path "\\.\X:" (for instance
// "no such file: x.cue"), without the drive's name in front. Meant for after
// the drive backend's open has failed: it looks at the drive or its image
// again, so a drive that opens now gives a line that says so.
std::string cd_drive_open_failure(const char* device_path);

// The first of `count` sectors from `sector` for which the disc image of the
// device path "\\.\X:" holds no data although its table of contents has
// them (a data file shorter than its cue sheet says), or -1: each has data,
// or the drive is no such image.
int64_t cd_drive_missing_sector(const char* device_path, uint32_t sector, uint32_t count);
