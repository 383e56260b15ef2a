// The rules by which a track file's path names a drive and a track:
// D:\Track01.cda is track 1 of drive D. The plug-in's reader and the
// framework's file layer both follow them.
#pragma once

#include <cstdint>

// "\\.\" followed by the first two characters of the path (fewer if shorter).
void cd_device_path(const char* path, char out[7]);

// The track number given by the two characters before the last full stop:
// blanks, a sign, then decimal digits up to the first non-digit. 0 for none
// (no full stop, one at the first or second character, or a number below 1).
int32_t cd_track_number(const char* path);

// Whether those two characters name track 0, the audio before the disc's
// first track (Track00.cda, "Track 0.cda"): blanks, then zeros only. The
// plug-in serves no such track; cdaconv reads it itself.
bool cd_track_path_hidden(const char* path);

// The drive letter of a device path "\\.\X:", upper case; 0 when the device
// path names no drive.
char cd_device_drive_letter(const char* device_path);

// The drive letter with which `path` starts ("D:..."), upper case; 0 when
// its first two characters name no drive.
char cd_path_drive_letter(const char* path);

// The environment variable that maps drive `letter` to a device or a disc
// image on systems without drive letters: "CDA_DRIVE_X".
inline constexpr int cd_drive_variable_size = 12;
void cd_drive_variable(char letter, char out[cd_drive_variable_size]);
