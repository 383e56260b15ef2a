// cdaconv's failure line and its exit status.
#include <cstdio>

#include "cdaconv/os/os.h"

int os_fail(const std::string& line)
{
    std::fprintf(stderr, "cdaconv: %s\n", line.c_str());
    return os_interrupted() ? os_interrupt_exit_status() : os_exit_failure;
}
