// The MusicBrainz disc id through libdiscid, from the table of contents
// alone (no drive is opened). The tracks and the lead-out it is given follow
// libdiscid's reading of a drive's table, with the audio session and its
// end as the platform's rules find them (platform/cd_toc_session.h).
#include <discid/discid.h>

#include "cdaconv/checksum/checksum.h"
#include "platform/cd_geometry.h"
#include "platform/cd_toc.h"

namespace {

// libdiscid's sectors count the lead-in.
int discid_sector(int32_t sector)
{
    return sector + cd_lead_in_sectors;
}

}  // namespace

std::string disc_musicbrainz_id(const disc_layout& disc)
{
    const std::vector<disc_track>& tracks = disc.tracks;
    // From the disc's first track, a data track too (a mixed-mode disc's
    // track 1: MusicBrainz expects a release's tracks to start at 1), up to
    // the last audio track of the audio session.
    const size_t session = disc.audio_session_tracks();
    size_t last = session;
    for (size_t i = 0; i < session; ++i)
        if (!tracks[i].data)
            last = i;
    if (last == session)
        return {};
    int offsets[100] = {};
    for (size_t i = 0; i <= last; ++i) {
        if (tracks[i].number < 1 || tracks[i].number > 99)
            return {};
        // A start before the program area counts as the program area's first sector.
        offsets[tracks[i].number] = tracks[i].start > 0 ? discid_sector(tracks[i].start) : cd_lead_in_sectors;
    }
    // The disc's lead-out, or an Enhanced CD's audio session end.
    offsets[0] = discid_sector(disc.audio_session_lead_out());
    // A lead-out before the last track's start (copy-protected tables): that
    // track is no track, and the one before it ends the session gap before it.
    while (offsets[0] < offsets[tracks[last].number]) {
        offsets[tracks[last].number] = 0;
        if (last == 0)
            return {};
        offsets[0] = discid_sector(tracks[last].start - cd_toc_session_gap);
        --last;
    }
    DiscId* id = discid_new();
    if (id == nullptr)
        return {};
    std::string text;
    if (discid_put(id, tracks.front().number, tracks[last].number, offsets) != 0)
        text = discid_get_id(id);
    discid_free(id);
    return text;
}
