// A command's output on standard output: a description that did not reach
// it is a failure too.
#include "cdaconv/command/command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cdaconv/os/os.h"

int command_printed(bool ok, const std::string& message)
{
    if (!ok)
        return os_fail(message);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const std::string cause = std::strerror(errno);
        os_stop_on_closed_pipe();
        return os_fail("standard output not writable: " + cause);
    }
    return os_exit_ok;
}
