// cdaconv --find-offset --accuraterip FILE DRIVE:: the drive's read offset.
#include "cdaconv/command/command.h"

#include "cdaconv/disc/disc.h"

int command_find_offset(const cli_options& options, const disc_layout& disc)
{
    return find_offset(options.accuraterip, options.reading.retries, disc);
}
