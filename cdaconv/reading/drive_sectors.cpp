// cdaconv's own requests to the drive: sector runs, the retries of a refused
// sector one at a time, and the reads that push a sector out of the cache.
#include <algorithm>
#include <cstring>

#include "cdaconv/reading/reading.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

drive_sectors::drive_sectors(const track_path& path, const disc_layout& disc, int retries)
    : drive_sectors(cd_platform_drive(), path, disc, retries)
{
}

drive_sectors::drive_sectors(cd_drive drive, const track_path& path, const disc_layout& disc, int retries)
    : path_(path), end_(disc.audio_session_lead_out()), retries_(std::max(0, retries)), drive_(drive)
{
}

bool drive_sectors::open(std::string& error)
{
    if (opened_)
        return true;
    std::string why;
    opened_ = cd_unique_drive(drive_, path_.device, &why);
    if (!opened_) {
        error = why.empty() ? "drive " + path_.drive() + " does not open" : why;
        return false;
    }
    return true;
}

bool drive_sectors::request(int32_t sector, int32_t count, uint8_t* out)
{
    uint32_t delivered = 0;
    const uint32_t bytes = static_cast<uint32_t>(count) * cd_sector_bytes;
    if (!drive_.ops->read_raw(drive_.env, opened_.get(), static_cast<uint32_t>(sector), static_cast<uint32_t>(count),
                              out, &delivered))
        return false;
    // A short delivery leaves no stale bytes behind.
    if (delivered < bytes)
        std::memset(out + delivered, 0, bytes - delivered);
    return true;
}

void drive_sectors::defeat_cache(int32_t first, int32_t last)
{
    if (!opened_)
        return;
    // The larger side of the disc away from the sectors, read from its far
    // end: a drive reads ahead from a request, so what it holds then is
    // nowhere near them.
    const int32_t before = first, after = end_ - last - 1;
    const int32_t count = std::min(cache_defeat_sectors, std::max(before, after));
    if (count <= 0)
        return;
    const int32_t from = before >= after ? 0 : end_ - count;
    std::vector<uint8_t> scratch(static_cast<size_t>(read_request_sectors) * cd_sector_bytes);
    // What these reads give does not matter, nor whether they are refused.
    for (int32_t s = from; s < from + count; s += read_request_sectors)
        request(s, std::min(read_request_sectors, from + count - s), scratch.data());
}

bool drive_sectors::read_sectors(int32_t sector, int32_t count, uint8_t* out, std::string& error)
{
    if (!open(error))
        return false;
    if (request(sector, count, out))
        return true;
    // One sector at a time: the first request of each alone, and for one
    // refused again new requests, each after the cache is defeated; the
    // request alone counts as the first of its retries.
    for (int32_t s = sector; s < sector + count; ++s) {
        uint8_t* at = out + static_cast<size_t>(s - sector) * cd_sector_bytes;
        bool read = request(s, 1, at);
        if (read)
            continue;
        int tries = 1;
        while (!read && tries < retries_) {
            defeat_cache(s, s);
            read = request(s, 1, at);
            ++tries;
        }
        retries_made_ += tries;
        suspicious_.push_back(s);
        if (!read) {
            failed_sector_ = s;
            error = "sector " + std::to_string(s) + ", unreadable after " + std::to_string(retries_) + " retr" +
                    (retries_ == 1 ? "y" : "ies");
            return false;
        }
    }
    return true;
}
