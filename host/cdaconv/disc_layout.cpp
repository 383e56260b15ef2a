#include "host/cdaconv/disc_layout.h"

#include <cctype>

#include "platform/cd_drive.h"
#include "platform/cd_track_path.h"

namespace {

// A second session's lead-in and lead-out and the gap between sessions.
constexpr int32_t disc_session_gap = 11400;

class opened_drive {
public:
    opened_drive(const cd_drive& drive, const char* device_path)
        : drive_(drive), handle_(drive.ops->open(drive.env, device_path))
    {
    }
    ~opened_drive()
    {
        if (handle_ != nullptr)
            drive_.ops->release(drive_.env, handle_);
    }
    opened_drive(const opened_drive&) = delete;
    opened_drive& operator=(const opened_drive&) = delete;

    bool read_toc(cd_toc* toc) const
    {
        return handle_ != nullptr && drive_.ops->read_toc(drive_.env, handle_, toc);
    }
    bool is_open() const { return handle_ != nullptr; }

private:
    cd_drive drive_;
    cd_drive_handle handle_;
};

int32_t disc_entry_sector(const cd_toc_entry& entry)
{
    return cd_msf_to_sector(entry.address[1], entry.address[2], entry.address[3]);
}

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
    if (audio_session_tracks() < tracks.size())
        return tracks.back().start - disc_session_gap;
    return lead_out;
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
    if (track_path.size() < 2 || !std::isalpha(static_cast<unsigned char>(track_path[0])) ||
        track_path[1] != ':')
        return {};
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(track_path[0])))) + ":";
}

bool disc_read_layout(const std::string& drive, disc_layout& out, std::string& message)
{
    char device[7];
    cd_device_path(drive.c_str(), device);
    const opened_drive opened(cd_platform_drive(), device);
    cd_toc toc{};
    if (!opened.read_toc(&toc)) {
        message = opened.is_open() ? "no table of contents on the disc in drive " + drive
                                   : "no drive " + drive + " or no disc in it";
        return false;
    }
    const int count = toc.last_track - toc.first_track + 1;
    if (toc.first_track < 1 || count < 1 || count >= cd_toc_max_entries) {
        message = "the disc in drive " + drive + " has a table of contents without tracks";
        return false;
    }
    out = {};
    for (int i = 0; i <= count; ++i) {
        const cd_toc_entry& entry = toc.entries[i];
        const int32_t sector = disc_entry_sector(entry);
        if (i > 0)
            out.tracks.back().length = sector - out.tracks.back().start;
        if (i == count) {
            out.lead_out = sector;
            break;
        }
        out.tracks.push_back({entry.track_number, sector, 0, (entry.control_adr & 0x04) != 0});
    }
    for (const disc_track& t : out.tracks)
        if (t.length < 0 || t.start < 0) {
            message = "the disc in drive " + drive + " has tracks out of order in its table of contents";
            return false;
        }
    return true;
}
