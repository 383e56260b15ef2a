// cdaconv --all DRIVE: OUTDIR: every track of the disc into the folder.
#include "cdaconv/command/command.h"

#include "cdaconv/disc/disc.h"

int command_rip_disc(const cli_options& options, const disc_layout& disc)
{
    disc_rip_request request;
    request.folder = options.output;
    request.name_template = options.name_template;
    request.accuraterip = options.accuraterip;
    request.json = options.json;
    request.quiet = options.quiet;
    request.track = command_track_request(options);
    return rip_all(request, disc);
}
