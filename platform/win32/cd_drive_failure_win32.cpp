// Why a drive of the Windows build cannot be opened: what the system says
// when the device path is opened the way the drive backend opens it.
#include "platform/cd_drive_failure.h"
#include "platform/cd_disc_text.h"

#include <string>

#include "platform/win32/windows_api.h"

std::string cd_drive_open_failure(const char* device_path)
{
    const std::string device = device_path;
    // "\\.\D:" names drive D:.
    const std::string drive = device.size() > 4 ? device.substr(4) : device;
    HANDLE handle = CreateFileA(device_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return "drive " + drive + " opens now";
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return "no drive " + drive;
    char text[256] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                               reason.back() == ' '))
        reason.pop_back();
    if (reason.empty())
        reason = "error " + std::to_string(error);
    return "drive " + drive + ": " + reason;
}

// A Windows drive is a drive: there is no image file whose data could stop.
int64_t cd_drive_missing_sector(const char*, uint32_t, uint32_t)
{
    return -1;
}

// Nor an image whose reading needs a word.
std::vector<std::string> cd_drive_image_notes(const char*)
{
    return {};
}

// The drive's CD-Text is not read on Windows yet.
cd_disc_text cd_drive_disc_text(const char*)
{
    return {};
}
