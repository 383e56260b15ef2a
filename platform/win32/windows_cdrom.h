// The CD-ROM device requests (IOCTL_CDROM_READ_TOC, IOCTL_CDROM_RAW_READ,
// IOCTL_CDROM_GET_LAST_SESSION) and their records, CDROM_TOC, RAW_READ_INFO
// and CDROM_TOC_SESSION_DATA, from mingw-w64's ntddcdrm.h.
#pragma once

#include "platform/win32/windows_api.h"

#include <winioctl.h>
#include <ntddcdrm.h>
