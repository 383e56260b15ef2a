// cdaconv TRACK OUTPUT: one track converted, and with --accuraterip checked
// against the database's file for its disc.
#include "cdaconv/command/command.h"

#include "cdaconv/disc/disc.h"
#include "cdaconv/os/os.h"

int command_convert(const cli_options& options, const track_path& track, const disc_layout* disc)
{
    accuraterip_response response;
    std::string message;
    if (!options.accuraterip.empty()) {
        if (disc == nullptr)
            return os_fail(track.text + ": --accuraterip needs a track of a drive, such as D:\\Track01.cda");
        if (!rip_load_accuraterip(options.accuraterip, *disc, response, message))
            return os_fail(message);
    }
    track_request request = command_track_request(options);
    request.track = track;
    request.output = options.output;
    request.disc = disc;
    track_report report;
    if (convert_track(request, report, message) != track_outcome::done)
        return os_fail(message);
    if (options.accuraterip.empty())
        return os_exit_ok;
    const rip_track t = rip_track_of(request, true, message, report, &response);
    if (!options.quiet)
        rip_print_verdict(t);
    return t.accuraterip.verdict == accuraterip_verdict::inaccurate ? os_exit_inaccurate : os_exit_ok;
}
