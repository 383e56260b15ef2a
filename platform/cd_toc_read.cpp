#include "platform/cd_toc_read.h"

#include <cstring>

#include "platform/cd_toc_session.h"

const char* cd_toc_status_text(cd_toc_status status)
{
    switch (status) {
    case cd_toc_status::ok: return "ok";
    case cd_toc_status::not_opened: return "track not opened";
    case cd_toc_status::no_drive: return "no such drive";
    case cd_toc_status::unreadable_toc: return "no table of contents (no audio disc in the drive?)";
    case cd_toc_status::no_tracks: return "a table of contents that names no tracks";
    case cd_toc_status::no_track: return "the path names no track";
    case cd_toc_status::not_on_disc: return "no such track on the disc";
    case cd_toc_status::before_program_area: return "a track before the program area (0:02:00)";
    case cd_toc_status::no_sectors: return "a track without sectors";
    case cd_toc_status::past_lead_out: return "a track that ends past the lead-out";
    case cd_toc_status::data_track: return "a data track, not audio";
    }
    return "unknown";
}

cd_toc_status cd_toc_read(cd_drive drive, cd_drive_handle opened, cd_toc* toc)
{
    toc->audio_end = 0;
    if (!drive.ops->read_toc(drive.env, opened, toc)) {
        std::memset(toc, 0, sizeof *toc);
        return cd_toc_status::unreadable_toc;
    }
    const int session_track = drive.ops->last_session != nullptr ? drive.ops->last_session(drive.env, opened) : 0;
    toc->last_session = session_track == 0 ? cd_toc_session::unknown
                        : session_track == toc->last_track && session_track > toc->first_track
                            ? cd_toc_session::later
                            : cd_toc_session::one;
    return cd_toc_check(*toc);
}

cd_toc_status cd_toc_check(const cd_toc& toc)
{
    const bool names_tracks = toc.first_track >= 1 && toc.last_track <= 99 && toc.first_track <= toc.last_track;
    return names_tracks ? cd_toc_status::ok : cd_toc_status::no_tracks;
}

cd_toc_status cd_toc_track(const cd_toc& toc, int32_t number, cd_toc_span* span)
{
    if (number == 0)
        return cd_toc_status::no_track;
    if (number < toc.first_track || number > toc.last_track)
        return cd_toc_status::not_on_disc;
    // Within 1..99 the start entry and the one after it lie in the table.
    const cd_toc_entry& start = toc.entries[number - toc.first_track];
    const cd_toc_entry& end = toc.entries[number - toc.first_track + 1];
    const int32_t first = cd_toc_entry_sector(start);
    // The last track of an Enhanced CD's audio session ends with the session.
    const cd_toc_audio_session session = cd_toc_audio_session_of(toc);
    int32_t next = session.enhanced && number == session.last_track ? session.lead_out : cd_toc_entry_sector(end);
    // The audio before a closing data track ends where the image's audio does.
    if (toc.audio_end > first && toc.audio_end < next && number == toc.last_track - 1 &&
        (end.control_adr & cd_toc_control_data) != 0)
        next = toc.audio_end;
    if (span != nullptr)
        *span = {first, next - 1};
    if ((start.control_adr & cd_toc_control_data) != 0)
        return cd_toc_status::data_track;
    if (first < 0)
        return cd_toc_status::before_program_area;
    const int32_t lead_out = cd_toc_entry_sector(cd_toc_lead_out(toc));
    if (first >= lead_out || next > lead_out)
        return cd_toc_status::past_lead_out;
    if (next <= first)
        return cd_toc_status::no_sectors;
    return cd_toc_status::ok;
}
