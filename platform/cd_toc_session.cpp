#include "platform/cd_toc_session.h"

#include "platform/cd_toc_read.h"

bool cd_toc_data_track(const cd_toc& toc, int number)
{
    if (cd_toc_check(toc) != cd_toc_status::ok || number < toc.first_track || number > toc.last_track)
        return false;
    return (toc.entries[number - toc.first_track].control_adr & cd_toc_control_data) != 0;
}

int32_t cd_toc_hidden_track_sectors(const cd_toc& toc)
{
    if (cd_toc_check(toc) != cd_toc_status::ok)
        return 0;
    cd_toc_span span;
    if (cd_toc_track(toc, toc.first_track, &span) != cd_toc_status::ok)
        return 0;
    return span.first_sector;
}

cd_toc_audio_session cd_toc_audio_session_of(const cd_toc& toc)
{
    if (cd_toc_check(toc) != cd_toc_status::ok)
        return {};
    cd_toc_audio_session session;
    session.last_track = toc.last_track;
    session.lead_out = cd_toc_entry_sector(cd_toc_lead_out(toc));
    const int last = toc.last_track;
    if (last > toc.first_track && cd_toc_data_track(toc, last) && !cd_toc_data_track(toc, last - 1) &&
        toc.last_session != cd_toc_session::one) {
        const int32_t audio_start = cd_toc_entry_sector(toc.entries[last - 1 - toc.first_track]);
        const int32_t data_start = cd_toc_entry_sector(toc.entries[last - toc.first_track]);
        const int32_t gap_start = data_start - cd_toc_session_gap;
        const bool room = gap_start > audio_start;
        if (room || toc.last_session == cd_toc_session::later) {
            session.enhanced = true;
            session.last_track = last - 1;
            session.lead_out = room ? gap_start : data_start;
        }
    }
    for (int number = session.last_track; number >= toc.first_track; --number)
        if (!cd_toc_data_track(toc, number)) {
            session.last_audio_track = number;
            break;
        }
    return session;
}
