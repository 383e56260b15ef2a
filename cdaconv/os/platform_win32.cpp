// cdaconv's operating-system needs on Windows.
#include "cdaconv/os/os.h"
#include "cdaconv/os/windows_error.h"

#include "platform/win32/windows_api.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Converts in two passes, the first only to count. The length is passed explicitly, so no
// terminator is counted or stored. Empty input or a failed conversion gives an empty string.
std::wstring win32_wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The -1 makes the count include the terminator: for two ASCII letters n is 3, and the last resize
// leaves 2. A failed count starts from one character instead of none, so the subtraction gives an
// empty string and cannot wrap around.
std::string win32_utf8(const wchar_t* wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// The system's error of the last failed call, or 0 when the C runtime's
// errno is the better report.
DWORD win32_last_error = 0;

}  // namespace

std::string os_program_folder()
{
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return {};
    const std::string full(path, length);
    const size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

bool os_stderr_is_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool os_set_environment(const char* name, const char* value)
{
    return _putenv_s(name, value) == 0;
}

void os_binary_stdout()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

std::vector<std::string> os_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32_utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::FILE* os_create_file(const std::string& path)
{
    // Shared for deletion, so that an interrupt may remove the file while it
    // is still open.
    HANDLE file = CreateFileW(win32_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        win32_last_error = GetLastError();
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (stream == nullptr) {
        win32_last_error = 0;
        if (fd < 0)
            CloseHandle(file);
        else
            _close(fd);
    }
    return stream;
}

unsigned os_processor_count()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(__builtin_popcountll(static_cast<unsigned long long>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned long os_process_id()
{
    return GetCurrentProcessId();
}

bool os_process_alive(unsigned long id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) == 0 || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

// A Windows error code in the C library's words where it has them (as the
// Linux build says them), else in the system's own.
std::string os_windows_error_text(DWORD code)
{
    switch (code) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return "Broken pipe";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    case ERROR_ACCESS_DENIED:
        return "Permission denied";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return "No such file or directory";
    default:
        break;
    }
    char text[256] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

std::string os_write_failure()
{
    // The C runtime maps the errors it does not know, a closed pipe's among
    // them, to EINVAL: then the system's own error names the cause.
    DWORD code = win32_last_error;
    win32_last_error = 0;
    if (code == 0) {
        if (errno != 0 && errno != EINVAL)
            return std::strerror(errno);
        code = GetLastError();
        if (code == 0)
            return errno != 0 ? std::strerror(errno) : "write failed";
    }
    return os_windows_error_text(code);
}

os_move_result os_move_into_place(const std::string& from, const std::string& to, bool replace,
                                    std::string& error)
{
    const DWORD flags = MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(win32_wide(from).c_str(), win32_wide(to).c_str(), flags))
        return os_move_result::moved;
    const DWORD code = GetLastError();
    if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS))
        return os_move_result::exists;
    error = "Windows error " + std::to_string(code);
    return os_move_result::failed;
}

const char os_line_end[] = "\r\n";
