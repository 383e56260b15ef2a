// The CD-ROM device requests (IOCTL_CDROM_READ_TOC, IOCTL_CDROM_RAW_READ) and
// their records, CDROM_TOC and RAW_READ_INFO, from mingw-w64's ntddcdrm.h.
#pragma once

#include "platform/win32/windows_api.h"

#include <winioctl.h>
#include <ntddcdrm.h>
