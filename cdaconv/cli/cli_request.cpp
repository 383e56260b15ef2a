// The request for one track, from the command line.
#include "cdaconv/cli/cli.h"

#include "cdaconv/os/os.h"

// The options are copied, not consumed, so one set can serve several tracks. disc, report, behind
// and previous keep their null defaults for the caller to fill.
track_request cli_track_request(const cli_options& options, track_path track, std::string output)
{
    track_request request;
    request.track = std::move(track);
    request.output = std::move(output);
    request.container = options.container;
    request.start = options.start;
    request.length = options.length;
    request.copy = options.copy;
    request.overwrite = options.overwrite;
    // -q silences both, but the bar also needs a terminal.
    request.show_bar = !options.quiet && cli_stderr_is_terminal();
    request.summary = !options.quiet;
    request.reading = options.reading;
    request.tags = options.tags;
    request.deemphasis = options.deemphasis;
    return request;
}
