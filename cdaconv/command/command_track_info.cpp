// cdaconv --info TRACK: what the track holds, with its checksums.
#include "cdaconv/command/command.h"

int command_track_info(const cli_options& options, const track_path& track, const disc_layout* disc)
{
    std::string message;
    return command_printed(describe_track(track, disc, options.json, options.reading, message), message);
}
