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
    _setmode(_fileno(stdout), _O_BINARY);
}
