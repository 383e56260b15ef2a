// cdaconv's operating-system needs on Linux.
#include "host/cdaconv/platform.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

std::string cli_program_folder()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no null and cuts a long path silently, so a result that fills the buffer
    // counts as failure.
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool cli_stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool cli_set_environment(const char* name, const char* value)
{
    return setenv(name, value, 1) == 0;
}

// Linux streams do not translate line ends, so there is nothing to switch.
void cli_binary_stdout() {}
