// Image files through ReadFile at an offset, their folders through
// FindFirstFileW; every name in wide characters, converted from UTF-8.
#include "platform/cd_file.h"

#include "platform/win32/windows_api.h"

#include <algorithm>
#include <memory>

namespace {

std::wstring file_wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string file_utf8(const wchar_t* wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 1 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The system's words for the common causes, as the C library words them on
// Linux; the code for the rest.
std::string file_error_text(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "Permission denied";
    default: return "Windows error " + std::to_string(code);
    }
}

HANDLE file_native(cd_file_handle file)
{
    return reinterpret_cast<HANDLE>(file);
}

}  // namespace

cd_file_handle cd_file_open(const std::string& path, std::string* error)
{
    // Others may read and write it meanwhile, as a file opened with pread may be.
    HANDLE h = CreateFileW(file_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error != nullptr)
            *error = file_error_text(GetLastError());
        return cd_file_closed;
    }
    return reinterpret_cast<cd_file_handle>(h);
}

void cd_file_close(cd_file_handle file)
{
    if (file != cd_file_closed)
        CloseHandle(file_native(file));
}

bool cd_file_regular_size(cd_file_handle file, uint64_t* size)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file_native(file)) != FILE_TYPE_DISK || !GetFileInformationByHandle(file_native(file), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    *size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return true;
}

bool cd_file_read_at(cd_file_handle file, uint64_t offset, size_t bytes, uint8_t* out)
{
    while (bytes > 0) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD part = DWORD(std::min<size_t>(bytes, size_t{1} << 30));
        DWORD n = 0;
        if (!ReadFile(file_native(file), out, part, &n, &at) || n == 0)
            return false;
        out += n;
        offset += n;
        bytes -= n;
    }
    return true;
}

bool cd_file_exists(const std::string& path)
{
    return GetFileAttributesW(file_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> cd_folder_names(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(file_wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // Closed also when a name cannot be stored (std::bad_alloc).
    const std::unique_ptr<void, BOOL (WINAPI*)(HANDLE)> closing(search, FindClose);
    do
        names.push_back(file_utf8(found.cFileName));
    while (FindNextFileW(search, &found));
    return names;
}

bool cd_file_separator(char c)
{
    return c == '/' || c == '\\';
}
