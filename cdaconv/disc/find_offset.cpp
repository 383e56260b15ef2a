// cdaconv --find-offset: the read offsets at which the disc's first audio
// tracks of 10 s or more match the AccurateRip database file, the most
// likely first.
#include "cdaconv/disc/disc.h"

#include <cstdio>

#include "cdaconv/disc/rip_record.h"
#include "cdaconv/os/os.h"
#include "cdaconv/reading/reading.h"

int find_offset(const std::string& accuraterip, int retries, const disc_layout& disc)
{
    if (!disc.readable())
        return os_fail(disc.failure());
    // The file read and checked against the disc as a rip checks it.
    accuraterip_response response;
    if (std::string why; !rip_load_accuraterip(accuraterip, disc, response, why))
        return os_fail(why);
    offset_search_result found;
    if (std::string why; !offset_search_disc(disc, response.chunks, retries, found, why))
        return os_fail(why);
    if (found.matches.empty())
        return os_fail("no read offset from -2940 to +2940 makes a track of the disc match " + accuraterip);
    for (const offset_match& line : found.matches) {
        std::string confidences;
        for (int c : line.confidences)
            confidences += (confidences.empty() ? "" : ", ") + std::to_string(c);
        std::printf("offset %+d: %zu of %zu track%s match (confidence %s)\n", static_cast<int>(line.offset),
                    line.confidences.size(), found.tracks, found.tracks == 1 ? "" : "s", confidences.c_str());
    }
    if (std::fflush(stdout) == 0)
        return os_exit_ok;
    os_stop_on_closed_pipe();
    return os_fail("standard output not writable");
}
