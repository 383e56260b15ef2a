// The text of a Windows error code, for the Windows files of this folder.
#pragma once

#include <string>

#include "platform/win32/windows_api.h"

std::string os_windows_error_text(DWORD code);
