// How a track is converted, from the command line.
#include "cdaconv/command/command.h"

#include "cdaconv/os/os.h"

track_request command_track_request(const cli_options& options)
{
    track_request request;
    request.container = options.container;
    request.start = options.start;
    request.length = options.length;
    request.copy = options.copy;
    request.overwrite = options.overwrite;
    request.show_bar = !options.quiet && os_stderr_is_terminal();
    request.summary = !options.quiet;
    request.reading = options.reading;
    request.tags = options.tags;
    request.deemphasis = options.deemphasis;
    return request;
}
