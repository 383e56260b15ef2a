// Why the drive of a device path cannot be opened, in words for the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// What the disc image of the device path "\\.\X:" says, as it opens now,
// about how it is read: one line each (a data file read under another name,
// a damaged part left out). None for a drive or an image that does not open.
std::vector<std::string> cd_drive_image_notes(const char* device_path);
