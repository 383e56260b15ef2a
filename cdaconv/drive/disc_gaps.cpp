#include "cdaconv/drive/drive.h"

#include <algorithm>

namespace {

// Whether the Q sub-channel at `sector` names track `number`; false also
// where the drive does not answer.
bool q_names(cd_drive drive, cd_drive_handle opened, int32_t sector, int number, bool* answered)
{
    int track = 0, index = 0;
    if (!drive.ops->read_q(drive.env, opened, static_cast<uint32_t>(sector), &track, &index)) {
        *answered = false;
        return false;
    }
    return track == number;
}

// Whether the Q sub-channel at `sector` names track `number` at index
// `index` or later; false also where the drive does not answer.
bool q_reaches(cd_drive drive, cd_drive_handle opened, int32_t sector, int number, int index, bool* answered)
{
    int track = 0, at = 0;
    if (!drive.ops->read_q(drive.env, opened, static_cast<uint32_t>(sector), &track, &at)) {
        *answered = false;
        return false;
    }
    return track == number && at >= index;
}

// Appends to t.indexes the track's INDEX 02, 03, ... that lie before `end`:
// for each, a binary search for the first sector whose Q names it or a
// later one (the last sector before `end` tells whether there is one).
void find_later_indexes(cd_drive drive, cd_drive_handle opened, disc_track& t, int32_t end, bool* answered)
{
    for (int n = 2; n <= 99 && *answered; ++n) {
        int32_t low = t.indexes.back() + 1, high = end - 1;
        if (low > high || !q_reaches(drive, opened, high, t.number, n, answered))
            return;
        while (low < high && *answered) {
            const int32_t middle = low + (high - low) / 2;
            if (q_reaches(drive, opened, middle, t.number, n, answered))
                high = middle;
            else
                low = middle + 1;
        }
        if (*answered)
            t.indexes.push_back(low);
    }
}

}  // namespace

void disc_find_gaps(cd_drive drive, cd_drive_handle opened, disc_layout& disc)
{
    if (drive.ops->read_q == nullptr) {
        disc.gaps = gap_detection::not_available;
        return;
    }
    bool answered = true;
    for (size_t i = 1; i < disc.tracks.size() && answered; ++i) {
        disc_track& t = disc.tracks[i];
        const disc_track& before = disc.tracks[i - 1];
        if (t.data || before.data || t.status != cd_toc_status::ok || before.start < 0 || t.start <= before.start)
            continue;
        // The track's own INDEX 01 names it; the sector after the track
        // before starts names that one. The first sector between that names
        // the track starts its pregap.
        if (!q_names(drive, opened, t.start, t.number, &answered))
            continue;
        int32_t low = before.start + 1, high = t.start;
        while (low < high && answered) {
            const int32_t middle = low + (high - low) / 2;
            if (q_names(drive, opened, middle, t.number, &answered))
                high = middle;
            else
                low = middle + 1;
        }
        if (answered && low < t.start)
            t.indexes = {low, t.start};
    }
    // Then the indexes after INDEX 01, up to the next track's first sector.
    for (size_t i = 0; i < disc.tracks.size() && answered; ++i) {
        disc_track& t = disc.tracks[i];
        if (t.data || t.status != cd_toc_status::ok || t.length <= 1)
            continue;
        const int32_t end = i + 1 < disc.tracks.size() && !disc.tracks[i + 1].indexes.empty()
                                ? std::min(disc.tracks[i + 1].indexes.front(), t.start + t.length)
                                : t.start + t.length;
        find_later_indexes(drive, opened, t, end, &answered);
    }
    disc.gaps = answered ? gap_detection::done : gap_detection::not_available;
    if (!answered)
        for (disc_track& t : disc.tracks)
            t.indexes = {t.start};
}
