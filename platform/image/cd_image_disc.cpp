#include "platform/image/cd_image_disc.h"

#include <algorithm>
#include <cstring>

#include "platform/cd_geometry.h"

cd_image_disc::~cd_image_disc()
{
    for (cd_image_file& f : files)
        cd_image_file_close(&f);
}

bool cd_image_disc::read_toc(cd_toc* toc)
{
    if (tracks.empty() || first_track < 1 || first_track + tracks.size() - 1 > 99)
        return false;
    std::memset(toc, 0, sizeof *toc);
    for (size_t i = 0; i < tracks.size(); ++i) {
        cd_toc_set_entry(*toc, int(i), static_cast<uint8_t>(first_track + int(i)), int32_t(tracks[i].start),
                         tracks[i].data);
        toc->entries[i].control_adr |= tracks[i].flags;
    }
    cd_toc_set_entry(*toc, int(tracks.size()), 0xAA, int32_t(lead_out), false);
    cd_toc_set_header(*toc, static_cast<uint8_t>(first_track), int(tracks.size()));
    toc->audio_end = int32_t(audio_end_);
    return true;
}

cd_toc_session cd_image_disc::last_session()
{
    return later_session_ ? cd_toc_session::later : image_session();
}

bool cd_image_disc::read_q(uint32_t sector, int* track, int* index)
{
    if (int64_t(sector) >= lead_out || first_sectors.empty() || first_sectors.size() != tracks.size())
        return false;
    size_t t = 0;
    while (t + 1 < first_sectors.size() && first_sectors[t + 1] <= int64_t(sector))
        ++t;
    *track = first_track + int(t);
    *index = int64_t(sector) < tracks[t].start ? 0 : 1;
    for (int64_t later : tracks[t].indexes)
        if (later <= int64_t(sector))
            ++*index;
    return true;
}

void cd_image_disc::append(int file, uint64_t bytes, uint64_t offset, bool swap, uint32_t stride)
{
    // An empty run would share its start with the next one, and read_raw would stop on it with a
    // failure. Without such runs, runs_ stays sorted and free of gaps, which its binary search
    // needs.
    if (bytes == 0)
        return;
    runs_.push_back({end_, bytes, file, offset, stride, swap});
    end_ += bytes;
}

void cd_image_disc::pad_to_sector()
{
    // With end_ at 2360, 8 bytes lie in the last sector and 2344 zeros follow.
    if (const uint64_t part = end_ % cd_sector_bytes; part != 0)
        append(cd_image_run_zeros, cd_sector_bytes - part, 0, false);
}

void cd_image_disc::hold_session_gap()
{
    later_session_ = true;
    if (tracks.empty())
        return;
    const int64_t at_sector = first_sectors.size() == tracks.size() ? first_sectors.back() : tracks.back().start;
    const uint64_t at = uint64_t(at_sector) * cd_sector_bytes;
    const uint64_t gap = uint64_t(cd_toc_session_gap) * cd_sector_bytes;
    // A reader starts a run at each track's first sector.
    auto run = std::find_if(runs_.begin(), runs_.end(), [at](const cd_image_run& r) { return r.disc_byte >= at; });
    for (auto later = run; later != runs_.end(); ++later)
        later->disc_byte += gap;
    runs_.insert(run, {at, gap, cd_image_run_absent, 0, cd_sector_bytes, false});
    end_ += gap;
    for (cd_image_track& t : tracks) {
        if (t.start >= at_sector)
            t.start += cd_toc_session_gap;
        for (int64_t& later : t.indexes)
            if (later >= at_sector)
                later += cd_toc_session_gap;
    }
    for (int64_t& first : first_sectors)
        if (first >= at_sector)
            first += cd_toc_session_gap;
    lead_out += cd_toc_session_gap;
}

void cd_image_disc::end_audio_before_data()
{
    const size_t n = tracks.size();
    if (n < 2 || !tracks[n - 1].data || tracks[n - 2].data)
        return;
    const uint64_t data = uint64_t(tracks[n - 1].start) * cd_sector_bytes;
    uint64_t from = data;
    for (auto r = runs_.rbegin(); r != runs_.rend(); ++r) {
        if (r->disc_byte >= data)
            continue;
        if (r->file != cd_image_run_absent)
            break;
        from = r->disc_byte;
    }
    const int64_t end = int64_t(from / cd_sector_bytes);
    if (end > tracks[n - 2].start && end < tracks[n - 1].start)
        audio_end_ = end;
}

bool cd_image_disc::read_run(const cd_image_run& run, uint64_t from, uint64_t bytes, uint8_t* out) const
{
    if (run.file == cd_image_run_zeros) {
        std::memset(out, 0, size_t(bytes));  // at most one request's sectors
        return true;
    }
    if (run.file < 0)
        return false;
    const cd_image_file& file = files[size_t(run.file)];
    if (run.stride == cd_sector_bytes) {
        if (!cd_image_file_read(file, run.offset + from, uint32_t(bytes), out))
            return false;
    } else {
        // Sector by sector, past the sub-channel bytes behind each.
        for (uint64_t done = 0; done < bytes; done += cd_sector_bytes) {
            const uint64_t sector = (from + done) / cd_sector_bytes;
            if (!cd_image_file_read(file, run.offset + sector * run.stride, cd_sector_bytes, out + done))
                return false;
        }
    }
    if (run.swap) {
        // Runs of samples start on a sample, so pairs count from the run's start.
        for (uint64_t i = (from & 1); i + 1 < bytes; i += 2)
            std::swap(out[i], out[i + 1]);
    }
    return true;
}

bool cd_image_disc::read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered)
{
    *delivered = 0;
    // Summed in 64 bits, so a large sector plus count can't wrap past this test.
    if (int64_t(sector) + count > lead_out)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t at = uint64_t(sector) * cd_sector_bytes;
    uint64_t left = uint64_t(count) * cd_sector_bytes;
    // Finds the first run starting after the byte; the one before it holds the byte. With runs at
    // 0, 4704 and 7056, sector 2 (byte 4704) finds 7056 and steps back to 4704.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), at,
                                [](uint64_t byte, const cd_image_run& r) { return byte < r.disc_byte; });
    if (run == runs_.begin())
        return left == 0;
    --run;
    // One request may span several runs. A failure midway leaves the buffer partly written, with
    // *delivered still 0.
    while (left > 0) {
        if (run == runs_.end() || at < run->disc_byte || at >= run->disc_byte + run->bytes)
            return false;
        const uint64_t from = at - run->disc_byte;
        const uint64_t n = std::min(left, run->bytes - from);
        if (!read_run(*run, from, n, out))
            return false;
        out += n;
        at += n;
        left -= n;
        ++run;
    }
    *delivered = count * cd_sector_bytes;
    return true;
}

std::vector<cd_image_run>::const_iterator cd_image_disc::run_at(uint64_t byte) const
{
    return std::upper_bound(runs_.begin(), runs_.end(), byte,
                            [](uint64_t at, const cd_image_run& r) { return at < r.disc_byte + r.bytes; });
}

bool cd_image_disc::run_lacks(const cd_image_run& run, uint64_t sector_byte) const
{
    if (run.file == cd_image_run_absent)
        return true;
    if (run.file < 0)
        return false;
    const uint64_t in_file = run.stride == cd_sector_bytes
                                 ? run.offset + (std::max(sector_byte, run.disc_byte) - run.disc_byte)
                                 : run.offset + (sector_byte - run.disc_byte) / cd_sector_bytes * run.stride;
    return in_file >= files[size_t(run.file)].data_bytes;
}

int64_t cd_image_disc::missing_sector(uint32_t sector, uint32_t count) const
{
    const int64_t end = std::min(int64_t(sector) + count, lead_out);
    auto run = run_at(uint64_t(sector) * cd_sector_bytes);
    for (int64_t s = sector; s < end; ++s) {
        const uint64_t first = uint64_t(s) * cd_sector_bytes, last = first + cd_sector_bytes;
        while (run != runs_.end() && run->disc_byte + run->bytes <= first)
            ++run;
        for (auto r = run; r != runs_.end() && r->disc_byte < last; ++r)
            if (run_lacks(*r, first))
                return s;
    }
    return -1;
}

std::string cd_image_disc_check(const cd_image_disc& disc)
{
    if (disc.tracks.empty())
        return "no tracks";
    if (disc.first_track + disc.tracks.size() - 1 > 99)
        return std::to_string(disc.tracks.size()) + " tracks (a disc holds 1 to 99)";
    if (disc.lead_out > int64_t(cd_msf_last_address) - cd_lead_in_sectors)
        return "a disc longer than a table of contents can address";
    int64_t previous = -1;
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
        if (disc.tracks[i].start <= previous || disc.tracks[i].start >= disc.lead_out)
            return "track " + std::to_string(i + 1) + " has no sectors of its own";
        previous = disc.tracks[i].start;
    }
    return {};
}
