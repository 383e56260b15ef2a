/*
 * Turns a drive's table of contents into a list of tracks with start and length in sectors, and
 * answers questions about that list. disc_read_layout fills the layout; the other methods only
 * read it. The audio-session methods treat a data track that directly follows an audio track at
 * the end of the disc as a second session and leave it out.
 */
#include "host/cdaconv/disc_layout.h"

#include "platform/cd_drive.h"
#include "platform/cd_track_path.h"
#include "platform/cd_unique_drive.h"

namespace {

// A second session's lead-in and lead-out and the gap between sessions.
constexpr int32_t disc_session_gap = 11400;

}  // namespace

const disc_track* disc_layout::track(int number) const
{
    for (const disc_track& t : tracks)
        if (t.number == number)
            return &t;
    return nullptr;
}

size_t disc_layout::audio_session_tracks() const
{
    // The size test comes first because the second-to-last track is read. A disc with only data
    // tracks, or one whose data track comes first, keeps its full count.
    if (tracks.size() > 1 && tracks.back().data && !tracks[tracks.size() - 2].data)
        return tracks.size() - 1;
    return tracks.size();
}

int32_t disc_layout::audio_session_lead_out() const
{
    // The audio ends before the gap, not where the data track starts: a data track at sector
    // 250000 gives 250000 - 11400 = 238600.
    if (audio_session_tracks() < tracks.size())
        return tracks.back().start - disc_session_gap;
    return lead_out;
}

// Data tracks are never matched, yet they count for the position: after a leading data track, the
// first audio track is not `first`.
bool disc_layout::audio_session_place(int number, bool* first, bool* last) const
{
    const size_t count = audio_session_tracks();
    for (size_t i = 0; i < count; ++i)
        if (tracks[i].number == number && !tracks[i].data) {
            *first = i == 0;
            *last = i + 1 == count;
            return true;
        }
    *first = *last = false;
    return false;
}

std::string disc_drive_of(const std::string& track_path)
{
    const char letter = cd_path_drive_letter(track_path.c_str());
    return letter != 0 ? std::string(1, letter) + ":" : std::string();
}

bool disc_read_layout(const std::string& drive, disc_layout& out, std::string& message)
{
    char device[7];
    cd_device_path(drive.c_str(), device);
    const cd_drive platform = cd_platform_drive();
    const cd_unique_drive opened(platform, device);
    cd_toc toc{};
    if (!opened || !platform.ops->read_toc(platform.env, opened.get(), &toc)) {
        message = opened ? "no table of contents on the disc in drive " + drive
                         : "no drive " + drive + " or no disc in it";
        return false;
    }
    const int count = toc.last_track - toc.first_track + 1;
    if (!cd_toc_names_tracks(toc)) {
        message = "the disc in drive " + drive + " has a table of contents without tracks";
        return false;
    }
    out = {};
    // Runs one entry past the last track, to the lead-out, since a track's length is known only
    // from the next start. Starts 0 and 15000 with lead-out 40000 give lengths 15000 and 25000.
    for (int i = 0; i <= count; ++i) {
        const cd_toc_entry& entry = toc.entries[i];
        const int32_t sector = cd_toc_entry_sector(entry);
        if (i > 0)
            out.tracks.back().length = sector - out.tracks.back().start;
        if (i == count) {
            out.lead_out = sector;
            break;
        }
        out.tracks.push_back({entry.track_number, sector, 0, (entry.control_adr & 0x04) != 0});
    }
    // A start below the previous one shows up as a negative length. By now `out` is already
    // filled, although the call fails.
    for (const disc_track& t : out.tracks)
        if (t.length < 0 || t.start < 0) {
            message = "the disc in drive " + drive + " has tracks out of order in its table of contents";
            return false;
        }
    return true;
}
