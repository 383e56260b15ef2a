/*
 * Turns a table of contents into the disc model and answers questions about its audio session and
 * hidden track. The table is judged as a whole first, and an unusable one leaves the track list
 * empty and the lead-out 0, so the queries below then answer zero or false. The session's lead-out
 * and a track's place in it both rest on the same session track count.
 */
#include "cdaconv/drive/drive.h"

namespace {

// A second session's lead-in and lead-out and the gap between sessions.
constexpr int32_t disc_session_gap = 11400;

}  // namespace

int32_t disc_layout::hidden_track_sectors() const
{
    if (tracks.empty() || tracks.front().number != 1 || tracks.front().data ||
        tracks.front().status != cd_toc_status::ok)
        return 0;
    return tracks.front().start > 0 ? tracks.front().start : 0;
}

size_t disc_layout::audio_session_tracks() const
{
    // The size test guards the index of the last track but one. Audio, audio, data counts 2;
    // audio, data, data counts all 3.
    if (tracks.size() > 1 && tracks.back().data && !tracks[tracks.size() - 2].data)
        return tracks.size() - 1;
    return tracks.size();
}

int32_t disc_layout::audio_session_lead_out() const
{
    if (audio_session_tracks() == tracks.size())
        return lead_out;
    // An image may hold the data track without the gap in front of it.
    const int32_t data_start = tracks.back().start;
    const int32_t before_gap = data_start - disc_session_gap;
    // A data track at 200000 puts the audio's end at 188600, but if the last audio track starts at
    // 190000 that end would precede it, so 200000 is taken.
    return before_gap > tracks[tracks.size() - 2].start ? before_gap : data_start;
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
    for (int number = toc.first_track; number <= toc.last_track; ++number) {
        disc_track t;
        t.number = number;
        cd_toc_span span;
        t.status = cd_toc_track(toc, number, &span);
        t.start = span.first_sector;
        // The span's last sector is inclusive, hence the 1: sectors 0 to 14999 are 15000.
        t.length = span.last_sector - span.first_sector + 1;
        t.data = t.status == cd_toc_status::data_track;
        // Entries count from the first track, so on a disc starting at track 3 that track is entry
        // 0.
        const uint8_t control = toc.entries[number - toc.first_track].control_adr;
        t.pre_emphasis = (control & cd_toc_control_pre_emphasis) != 0;
        t.copy_permitted = (control & cd_toc_control_copy_permitted) != 0;
        t.four_channel = (control & cd_toc_control_four_channel) != 0;
        t.indexes = {t.start};
        disc.tracks.push_back(t);
    }
    return disc;
}
