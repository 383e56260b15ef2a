#include "tests/support/scripted_drive.h"

#include <algorithm>
#include <cstring>

const cd_drive_ops scripted_drive::ops = {
    scripted_drive::op_open,
    scripted_drive::op_read_toc,
    scripted_drive::op_read_raw,
    scripted_drive::op_release,
    nullptr,
    nullptr,
    nullptr,
    scripted_drive::op_last_session,
    nullptr,
    nullptr,
    nullptr,
};

int scripted_drive::op_last_session(void* env, cd_drive_handle)
{
    return static_cast<scripted_drive*>(env)->last_session_track;
}

void scripted_set_entry(cd_toc& toc, int index, uint8_t track, int64_t sector)
{
    // A sector outside the range an address can express is pinned to its nearest end.
    const int64_t address = std::clamp<int64_t>(sector + cd_lead_in_sectors, 0, cd_msf_last_address);
    const cd_msf msf = cd_sectors_to_msf(static_cast<uint32_t>(address));
    cd_toc_entry& e = toc.entries[index];
    e.control_adr = 0x10;
    e.track_number = track;
    e.address[1] = msf.minutes;
    e.address[2] = msf.seconds;
    e.address[3] = msf.frames;
}

// Each track starts where the one before ends, and the lead-out follows the last: lengths 300 and
// 200 from sector 0 give 0, 300 and 500. The entries must have room for one more than the tracks.
scripted_drive::scripted_drive(const std::vector<int32_t>& track_sectors, int first_track,
                               int32_t first_sector)
{
    toc.first_track = static_cast<uint8_t>(first_track);
    toc.last_track = static_cast<uint8_t>(first_track + int(track_sectors.size()) - 1);
    int64_t sector = first_sector;
    int index = 0;
    for (int32_t n : track_sectors) {
        scripted_set_entry(toc, index, static_cast<uint8_t>(first_track + index), sector);
        sector += n;
        ++index;
    }
    scripted_set_entry(toc, index, 0xAA, sector);
}

void scripted_drive::put_bytes(uint32_t sector, const std::vector<uint8_t>& bytes)
{
    for (size_t off = 0; off < bytes.size(); off += cd_sector_bytes, ++sector) {
        std::vector<uint8_t> s(cd_sector_bytes);
        // The sector's present bytes are fetched first, so a short last piece changes only its
        // beginning. With 2352-byte sectors, 3000 bytes at sector 10 replace all of it and 648
        // bytes of sector 11.
        sector_bytes(sector, s.data());
        const size_t n = std::min<size_t>(cd_sector_bytes, bytes.size() - off);
        std::memcpy(s.data(), bytes.data() + off, n);
        content_[sector] = std::move(s);
    }
}

// Bytes set by put_bytes win over the stream, and the marked pattern serves only when the stream
// is empty.
void scripted_drive::sector_bytes(uint32_t sector, uint8_t* out) const
{
    if (auto it = content_.find(sector); it != content_.end())
        std::memcpy(out, it->second.data(), cd_sector_bytes);
    else if (!stream.empty())
        fill_stream_sector(stream, sector, out);
    else
        fill_marked_sector(sector, out);
}

int scripted_drive::open_handles() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(handles_.size());
}

// Returns false so that a callback can pass the result straight on. The callbacks call it with
// mutex_ held, so on_misuse runs under the lock.
bool scripted_drive::misused(const char* rule)
{
    misuses.emplace_back(rule);
    if (on_misuse != nullptr)
        on_misuse(rule);
    return false;
}

bool scripted_drive::is_open(cd_drive_handle drive) const
{
    const auto id = reinterpret_cast<intptr_t>(drive);
    return std::find(handles_.begin(), handles_.end(), id) != handles_.end();
}

bool scripted_drive::refuses(uint32_t sector, uint32_t count)
{
    const uint64_t end = uint64_t(sector) + count;  // one past the last sector asked for
    // With fail_from_sector 100, a read of 10 sectors from 90 ends at 100 and passes; one of 11
    // fails.
    bool refuse = gone || (count > 0 && end > fail_from_sector);
    // Stored before the two lists are checked, so a refusal from them does not make the drive stay
    // gone.
    gone = refuse;
    for (uint32_t s : refused_sectors)
        refuse = refuse || (s >= sector && s < end);
    // Every covered entry loses one refusal, even when the read is already refused.
    for (auto& [s, left] : refusals)
        if (s >= sector && s < end && left > 0) {
            --left;
            refuse = true;
        }
    return refuse;
}

cd_drive_handle scripted_drive::op_open(void* env, const char* device_path, std::string* error)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    if (device_path == nullptr || std::strlen(device_path) > 6)
        return d->misused("open of a device path longer than \\\\.\\X:"), nullptr;
    if (d->fail_open || (!d->accepted_device.empty() && d->accepted_device != device_path)) {
        if (error != nullptr)
            *error = "the scripted drive does not open " + std::string(device_path);
        return nullptr;
    }
    ++d->opens;
    d->handles_.push_back(d->next_handle_);
    return reinterpret_cast<cd_drive_handle>(d->next_handle_++);
}

bool scripted_drive::op_read_toc(void* env, cd_drive_handle drive, cd_toc* toc)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    if (!d->is_open(drive))
        return d->misused("table of contents asked with a handle that is not open");
    ++d->toc_requests;
    if (d->fail_toc)
        return false;
    *toc = d->toc;
    return true;
}

bool scripted_drive::op_read_raw(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                                 void* buffer, uint32_t* delivered)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    if (!d->is_open(drive))
        return d->misused("read with a handle that is not open");
    if (count > d->max_count)
        return d->misused("read of more sectors than the buffer holds");
    ++d->read_requests;
    // Logged before the refusal check, so refused reads appear here too; misused ones do not.
    d->reads.emplace_back(sector, count);
    d->last = {.sector = sector, .count = count};
    auto* out = static_cast<uint8_t*>(buffer);
    if (d->refuses(sector, count)) {
        d->last.refused = true;
        // Filling the buffer of a failed read with real sector bytes exposes a caller that uses it
        // despite the failure. The delivered count is left untouched.
        if (d->scribble_on_refusal)
            for (uint32_t i = 0; i < count; ++i)
                d->sector_bytes(sector + i, out + size_t(i) * cd_sector_bytes);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        d->sector_bytes(sector + i, out + size_t(i) * cd_sector_bytes);
    const int64_t asked = int64_t(count) * cd_sector_bytes;
    // With reported_delta -100 a one-sector read reports 100 bytes less than asked, and tail_fill,
    // repeated as needed, overwrites those last 100. A positive delta reports more than was
    // written.
    const int64_t reported = std::clamp<int64_t>(asked + d->reported_delta, 0, UINT32_MAX);
    if (reported < asked && !d->tail_fill.empty())
        for (int64_t i = reported; i < asked; ++i)
            out[i] = d->tail_fill[size_t(i - reported) % d->tail_fill.size()];
    d->last.reported = static_cast<uint32_t>(reported);
    *delivered = d->last.reported;
    return true;
}

void scripted_drive::op_release(void* env, cd_drive_handle drive)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    auto it = std::find(d->handles_.begin(), d->handles_.end(), reinterpret_cast<intptr_t>(drive));
    // A second release of the same handle ends here and does not count in releases.
    if (it == d->handles_.end()) {
        d->misused("release of a handle that is not open");
        return;
    }
    d->handles_.erase(it);
    ++d->releases;
}
