// cdaconv --verify-log FILE: whether a rip log is as cdaconv wrote it.
#include "cdaconv/command/command.h"

#include "cdaconv/disc/disc.h"

int command_verify_log(const cli_options& options)
{
    return rip_log_verify(options.log);
}
