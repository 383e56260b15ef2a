/*
 * Serves sector reads and the table of contents from a list of byte runs laid end to end. A reader
 * appends runs, fills in files and tracks, and sets lead_out last; from then on read_raw finds the
 * run holding the first byte wanted and walks forward, while read_run fetches each part from a
 * file or as zeros. missing_sector goes over the same runs to tell which sectors have no bytes
 * behind them. The disc owns its files and closes them when it is destroyed.
 */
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
    if (tracks.empty() || tracks.size() > 99)
        return false;
    std::memset(toc, 0, sizeof *toc);
    // Entries count from 0 but track numbers from 1; the lead-out follows as one more entry,
    // numbered 0xAA.
    for (size_t i = 0; i < tracks.size(); ++i)
        cd_toc_set_entry(*toc, int(i), static_cast<uint8_t>(i + 1), int32_t(tracks[i].start), tracks[i].data);
    cd_toc_set_entry(*toc, int(tracks.size()), 0xAA, int32_t(lead_out), false);
    cd_toc_set_header(*toc, 1, int(tracks.size()));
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

// from counts from the run's start; the caller keeps from + bytes within the run.
bool cd_image_disc::read_run(const cd_image_run& run, uint64_t from, uint64_t bytes, uint8_t* out) const
{
    if (run.file == cd_image_run_zeros) {
        std::memset(out, 0, bytes);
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

// Returns the first sector in the range that is absent or lies past its file's data, or -1.
// Sectors from the lead-out on are not reported.
int64_t cd_image_disc::missing_sector(uint32_t sector, uint32_t count) const
{
    for (int64_t s = sector; s < int64_t(sector) + count && s < lead_out; ++s) {
        const uint64_t first = uint64_t(s) * cd_sector_bytes, last = first + cd_sector_bytes;
        for (const cd_image_run& run : runs_) {
            if (run.disc_byte >= last || run.disc_byte + run.bytes <= first)
                continue;
            if (run.file == cd_image_run_absent)
                return s;
            if (run.file >= 0) {
                const uint64_t in_file = run.stride == cd_sector_bytes
                                             ? run.offset + (std::max(first, run.disc_byte) - run.disc_byte)
                                             : run.offset + (first - run.disc_byte) / cd_sector_bytes * run.stride;
                // Only the first byte needed is tested: a sector the file holds in part counts as
                // present, as cd_image_file_read fills the rest with zeros.
                if (in_file >= files[size_t(run.file)].data_bytes)
                    return s;
            }
        }
    }
    return -1;
}

std::string cd_image_disc_check(const cd_image_disc& disc)
{
    if (disc.tracks.empty())
        return "no tracks";
    if (disc.tracks.size() > 99)
        return std::to_string(disc.tracks.size()) + " tracks (a disc holds 1 to 99)";
    if (disc.lead_out > int64_t(cd_msf_last_address) - cd_lead_in_sectors)
        return "a disc longer than a table of contents can address";
    // Starting at -1 allows a first track at sector 0; after that, starts must strictly rise and
    // stay below the lead-out.
    int64_t previous = -1;
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
        if (disc.tracks[i].start <= previous || disc.tracks[i].start >= disc.lead_out)
            return "track " + std::to_string(i + 1) + " has no sectors of its own";
        previous = disc.tracks[i].start;
    }
    return {};
}
