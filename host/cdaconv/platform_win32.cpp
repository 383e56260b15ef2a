// cdaconv's operating-system needs on Windows.
#include "host/cdaconv/platform.h"

#include "platform/windows_api.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

std::string cli_program_folder()
{
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
    // A path too long for the buffer is cut and the buffer size, MAX_PATH + 1, is returned, so
    // that value means failure.
    if (length == 0 || length > MAX_PATH)
        return {};
    const std::string full(path, length);
    const size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

bool cli_stderr_is_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool cli_set_environment(const char* name, const char* value)
{
    return _putenv_s(name, value) == 0;
}

void cli_binary_stdout()
{
    // In text mode the C runtime would put a 0x0D before each 0x0A byte and so corrupt the
    // samples.
    _setmode(_fileno(stdout), _O_BINARY);
}

cli_move_result cli_move_into_place(const std::string& from, const std::string& to, bool replace,
                                    std::string& error)
{
    // The program's narrow strings are in the ANSI code page.
    const auto wide = [](const std::string& text) {
        std::wstring out(text.size() + 1, L'\0');
        // The length -1 makes the count include the terminating null, hence n - 1 below. A failed
        // conversion gives an empty string.
        const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
        out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
        return out;
    };
    const DWORD flags = MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // Without MOVEFILE_REPLACE_EXISTING the system itself refuses an existing target, so no
    // separate check is made that another process could get in between.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), flags))
        return cli_move_result::moved;
    const DWORD code = GetLastError();
    if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS))
        return cli_move_result::exists;
    error = "Windows error " + std::to_string(code);
    return cli_move_result::failed;
}
