// The one place that sets up and includes the Windows API. The CD-ROM device
// requests and their records come with platform/win32/windows_cdrom.h.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
