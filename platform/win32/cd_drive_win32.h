// The drive backend over the Windows CD-ROM device requests, of which the
// platform's backend on Windows (cd_drive_win32_source.cpp) makes the drive
// letters that name no disc image.
#pragma once

#include "platform/cd_drive.h"

cd_drive cd_win32_device_drive();
