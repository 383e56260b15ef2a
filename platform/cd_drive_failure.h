// Why the drive of a device path cannot be opened, in words for the user.
#pragma once

#include <string>

// One line that names the cause for the device path "\\.\X:" (for instance
// "no such file: x.cue"), without the drive's name in front. Meant for after
// the drive backend's open has failed: it looks at the drive or its image
// again, so a drive that opens now gives a line that says so.
std::string cd_drive_open_failure(const char* device_path);
