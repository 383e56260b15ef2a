#include "cdaconv/disc/rip_hidden_track.h"

#include <cstdio>

#include "cdaconv/convert/convert.h"
#include "cdaconv/os/os.h"
#include "cdaconv/text/text.h"

hidden_rip rip_hidden_track(const disc_rip_request& request, const disc_layout& disc, const std::string& output,
                            rip_record& record)
{
    const int32_t sectors = disc.hidden_track_sectors();
    if (sectors <= 0)
        return hidden_rip::none;
    const std::string place = "the hidden track before track " + std::to_string(disc.first_track_number());
    char length[128];
    std::snprintf(length, sizeof length, "hidden track before track %d (%d sectors, %s)", disc.first_track_number(),
                  static_cast<int>(sectors), text_clock(double(sectors) / cd_sectors_per_second, true).c_str());
    if (disc.hidden == hidden_track_content::silent) {
        const std::string line = std::string(length) + " is silent: not written";
        if (!request.quiet)
            std::fprintf(stderr, "%s %s\n", disc.drive().c_str(), line.c_str());
        record.warnings.push_back(line);
        return hidden_rip::silent;
    }
    // Read and converted as every track: the read offset, the retries, the
    // test pass, the tags.
    track_request track = request.track;
    track.track = track_path_on(disc.letter, 0);
    track.output = output;
    track.disc = &disc;
    track_report report;
    std::string message;
    const bool written = convert_track(track, report, message) == track_outcome::done;
    rip_track t = rip_track_of(track, written, message, report, nullptr);
    t.track = track.track.text + " (" + place + ")";
    for (const std::string& warning : report.warnings)
        record.warnings.push_back(warning);
    record.tracks.push_back(t);
    ++record.planned;
    if (!written) {
        record.warnings.push_back(message);
        os_fail(message);
        return hidden_rip::failed;
    }
    return hidden_rip::written;
}
