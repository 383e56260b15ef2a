// The small RIFF file that Windows shows for each audio track of a disc
// (D:\Track01.cda). On other systems the framework's file layer serves these
// bytes itself when a path names a track of a drive but no existing file.
//
// Layout, 44 bytes, integers little-endian:
//   0  "RIFF"
//   4  u32 36                      bytes that follow
//   8  "CDDA"                      form type
//  12  "fmt "                      chunk id
//  16  u32 24                      chunk size
//  20  u16 1                       version
//  22  u16 track number
//  24  u32 disc serial number      see cd_track_file_serial
//  28  u32 first sector            logical sector of the track's start
//  32  u32 length in sectors       up to the next track (the lead-out for the last)
//  36  u8 frames, seconds, minutes, 0   the start as the table of contents gives it
//                                       (counted from 0:00:00, 150 sectors before sector 0)
//  40  u8 frames, seconds, minutes, 0   the length
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cd_drive.h"
#include "platform/cd_toc.h"

inline constexpr size_t cd_track_file_size = 44;

// The disc's serial number: the sum, over every track entry and the lead-out,
// of its address taken as the number (minutes << 16) | (seconds << 8) | frames.
uint32_t cd_track_file_serial(const cd_toc& toc);

// The track file of `track` of the disc. False when the table of contents
// holds no such track or cannot serve it (platform/cd_toc_read.h: a data
// track, one without sectors, ...), as a drive shows no file for it.
bool cd_track_file_bytes(const cd_toc& toc, int32_t track, uint8_t out[cd_track_file_size]);

// The audio tracks of the table of contents, in disc order, as a drive's
// root folder shows their track files (data tracks have none). Empty for a
// table that names no tracks.
std::vector<int32_t> cd_track_file_tracks(const cd_toc& toc);

// The track file that `path` names on `drive`, by the track path rules
// (platform/cd_track_path.h); the drive is opened once and released before
// the call returns. False when the drive cannot be opened, gives no table of
// contents or has no such track.
bool cd_track_file_for_path(const char* path, cd_drive drive, uint8_t out[cd_track_file_size]);
