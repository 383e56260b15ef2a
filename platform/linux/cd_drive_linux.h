// The Linux drive backend's open with its reason, for the messages that say
// why a drive cannot be opened.
#pragma once

#include <string>

// Opens the drive of a device path "\\.\X:" as the platform drive's open
// does; on failure returns null and says why in *reason.
__attribute__((visibility("default"))) void* cd_linux_drive_open(const char* device_path, std::string* reason);
// Releases what cd_linux_drive_open returned.
__attribute__((visibility("default"))) void cd_linux_drive_close(void* drive);
