// cdaconv --info DRIVE:: the disc's table of contents and identifiers.
#include "cdaconv/command/command.h"

#include "cdaconv/disc/disc.h"

int command_disc_info(const cli_options& options, const disc_layout& disc)
{
    std::string message;
    return command_printed(describe_disc(disc, options.json, message), message);
}
