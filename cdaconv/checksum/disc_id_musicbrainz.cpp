// The MusicBrainz disc id through libdiscid, from the table of contents
// alone (no drive is opened).
#include <discid/discid.h>

#include "cdaconv/checksum/checksum.h"
#include "platform/cd_geometry.h"

std::string disc_musicbrainz_id(const disc_layout& disc)
{
    // The tracks up to the audio session's last audio track.
    size_t count = disc.audio_session_tracks();
    while (count > 0 && disc.tracks[count - 1].data)
        --count;
    if (count == 0 || count >= 100)
        return {};
    // Offsets count the lead-in: [0] the lead-out, [i] the start of track i.
    int offsets[100] = {};
    const int first = disc.tracks.front().number;
    const int last = disc.tracks[count - 1].number;
    if (last - first + 1 != static_cast<int>(count) || last > 99)
        return {};
    offsets[0] = disc.audio_session_lead_out() + cd_lead_in_sectors;
    for (size_t i = 0; i < count; ++i)
        offsets[first + static_cast<int>(i)] = disc.tracks[i].start + cd_lead_in_sectors;
    DiscId* id = discid_new();
    if (id == nullptr)
        return {};
    std::string text;
    if (discid_put(id, first, last, offsets) != 0)
        text = discid_get_id(id);
    discid_free(id);
    return text;
}
