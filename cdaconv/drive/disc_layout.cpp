#include "cdaconv/drive/drive.h"

#include "platform/cd_track_path.h"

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
    return before_gap > tracks[tracks.size() - 2].start ? before_gap : data_start;
}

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
    cd_toc toc{};
    if (drive.empty() || !drive_read_toc(drive[0], toc, message))
        return false;
    return disc_layout_from_toc(toc, drive, out, message);
}

bool disc_layout_from_toc(const cd_toc& toc, const std::string& drive, disc_layout& out, std::string& message)
{
    const int count = toc.last_track - toc.first_track + 1;
    out = {};
    for (int i = 0; i <= count; ++i) {
        const cd_toc_entry& entry = toc.entries[i];
        const int32_t sector = cd_toc_entry_sector(entry);
        if (i > 0)
            out.tracks.back().length = sector - out.tracks.back().start;
        if (i == count) {
            out.lead_out = sector;
            break;
        }
        out.tracks.push_back({entry.track_number, sector, 0, (entry.control_adr & cd_toc_control_data) != 0});
    }
    for (const disc_track& t : out.tracks)
        if (t.length < 0 || t.start < 0) {
            message = "the disc in drive " + drive + " has tracks out of order in its table of contents";
            return false;
        }
    return true;
}
