// A file read whole on Windows: judged by its type once open, then read up
// to the cap; a pipe is looked at until bytes come, so that an interrupt
// cuts its wait short.
#include "cdaconv/os/os.h"
#include "cdaconv/os/windows_error.h"

#include "platform/win32/windows_api.h"

namespace {

struct handle_owner {
    HANDLE handle;
    ~handle_owner() { CloseHandle(handle); }
};

}  // namespace

os_read_status os_read_whole_file(const std::string& path, size_t cap, std::string& bytes, std::string& error)
{
    bytes.clear();
    // Backup semantics open a folder too, so that it is named as one.
    const HANDLE file = CreateFileW(os_path(path).wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = os_windows_error_text(GetLastError());
        return os_read_status::failed;
    }
    const handle_owner owner{file};
    const DWORD type = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "is a folder, not a file";
        return os_read_status::refused;
    }
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        error = type == FILE_TYPE_CHAR ? "is a device, not a file" : "is not a file";
        return os_read_status::refused;
    }
    char buffer[1 << 16];
    for (;;) {
        if (os_interrupted())
            return os_read_status::interrupted;
        if (type == FILE_TYPE_PIPE) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(file, nullptr, 0, nullptr, &waiting, nullptr))
                return GetLastError() == ERROR_BROKEN_PIPE ? os_read_status::ok : os_read_status::failed;
            if (waiting == 0) {
                Sleep(100);
                continue;
            }
        }
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE)
                return os_read_status::ok;
            error = os_windows_error_text(GetLastError());
            return os_read_status::failed;
        }
        if (n == 0)
            return os_read_status::ok;
        if (bytes.size() + n > cap)
            return os_read_status::too_large;
        bytes.append(buffer, n);
    }
}
