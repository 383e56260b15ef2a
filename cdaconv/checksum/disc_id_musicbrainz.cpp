// The MusicBrainz disc id through libdiscid, from the table of contents
// alone (no drive is opened). The tracks and the lead-out it is given follow
// libdiscid's own reading of a drive's table, so that the id is the one
// MusicBrainz knows the disc by.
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

// Where the audio before track `data` ends when that track begins a later
// session: the session gap before its start.
int discid_session_end(const disc_track& data)
{
    return discid_sector(data.start - cd_toc_session_gap);
}

}  // namespace

std::string disc_musicbrainz_id(const disc_layout& disc)
{
    const std::vector<disc_track>& tracks = disc.tracks;
    // From the disc's first track, a data track too (a mixed-mode disc's
    // track 1: MusicBrainz expects a release's tracks to start at 1), up to
    // its last audio track.
    size_t last = tracks.size();
    for (size_t i = 0; i < tracks.size(); ++i)
        if (!tracks[i].data)
            last = i;
    if (last == tracks.size())
        return {};
    int offsets[100] = {};
    for (size_t i = 0; i <= last; ++i) {
        if (tracks[i].number < 1 || tracks[i].number > 99)
            return {};
        offsets[tracks[i].number] = tracks[i].start > 0 ? discid_sector(tracks[i].start) : cd_lead_in_sectors;
    }
    // A data track after the last audio track closes an Enhanced CD: its
    // audio session ends the gap before that track.
    offsets[0] = last + 1 < tracks.size() ? discid_session_end(tracks[last + 1]) : discid_sector(disc.lead_out);
    // A lead-out before the last track's start (copy-protected tables): that
    // track is no track, and the one before it ends the gap before it.
    while (offsets[0] < offsets[tracks[last].number]) {
        offsets[tracks[last].number] = 0;
        if (last == 0)
            return {};
        offsets[0] = discid_session_end(tracks[last]);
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
