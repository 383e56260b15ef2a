// cdaconv's failure line and its exit status.
#include "cdaconv/cli/cli.h"

#include <cstdio>

#include "cdaconv/os/os.h"

int cli_fail(const std::string& message)
{
    std::fprintf(stderr, "cdaconv: %s\n", message.c_str());
    return cli_interrupted() ? cli_interrupt_exit_status() : cli_exit_failure;
}
