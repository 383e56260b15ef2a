#include "cdaconv/drive/drive.h"

int32_t disc_layout::hidden_track_sectors() const
{
    return cd_toc_hidden_track_sectors(toc);
}

std::optional<disc_track> disc_layout::hidden_track() const
{
    const int32_t sectors = readable() ? hidden_track_sectors() : 0;
    if (sectors <= 0)
        return std::nullopt;
    disc_track place;
    place.number = 0;
    place.start = 0;
    place.length = sectors;
    return place;
}

size_t disc_layout::audio_session_tracks() const
{
    if (audio_session.last_track == 0)
        return tracks.size();
    size_t count = 0;
    while (count < tracks.size() && tracks[count].number <= audio_session.last_track)
        ++count;
    return count;
}

int32_t disc_layout::audio_session_lead_out() const
{
    return audio_session.last_track == 0 ? lead_out : audio_session.lead_out;
}

bool disc_layout::audio_session_place(int number, bool* first, bool* last) const
{
    const size_t count = audio_session_tracks();
    // First and last go by position, not number: behind a leading data track, audio track 2 is not
    // first.
    for (size_t i = 0; i < count; ++i)
        if (tracks[i].number == number && !tracks[i].data) {
            *first = i == 0;
            *last = i + 1 == count;
            return true;
        }
    *first = *last = false;
    return false;
}

disc_layout disc_layout_from_toc(char letter, const cd_toc& toc)
{
    disc_layout disc;
    disc.letter = letter;
    disc.toc = toc;
    disc.status = cd_toc_check(toc);
    if (!disc.readable())
        return disc;
    disc.lead_out = cd_toc_entry_sector(cd_toc_lead_out(toc));
    disc.audio_session = cd_toc_audio_session_of(toc);
    for (int number = toc.first_track; number <= toc.last_track; ++number) {
        disc_track t;
        t.number = number;
        cd_toc_span span;
        t.status = cd_toc_track(toc, number, &span);
        t.start = span.first_sector;
        t.length = span.last_sector - span.first_sector + 1;
        t.data = t.status == cd_toc_status::data_track;
        const uint8_t control = toc.entries[number - toc.first_track].control_adr;
        t.pre_emphasis = (control & cd_toc_control_pre_emphasis) != 0;
        t.copy_permitted = (control & cd_toc_control_copy_permitted) != 0;
        t.four_channel = (control & cd_toc_control_four_channel) != 0;
        t.indexes = {t.start};
        disc.tracks.push_back(t);
    }
    return disc;
}
