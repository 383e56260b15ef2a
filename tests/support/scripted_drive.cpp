#include "tests/support/scripted_drive.h"

#include <algorithm>
#include <cstring>

const cd_drive_ops scripted_drive::ops = {
    scripted_drive::op_open,
    scripted_drive::op_read_toc,
    scripted_drive::op_read_raw,
    scripted_drive::op_release,
};

void scripted_set_entry(cd_toc& toc, int index, uint8_t track, int32_t sector)
{
    const cd_msf msf = cd_sector_to_msf(sector);
    cd_toc_entry& e = toc.entries[index];
    e.control_adr = 0x10;
    e.track_number = track;
    e.address[1] = msf.minutes;
    e.address[2] = msf.seconds;
    e.address[3] = msf.frames;
}

scripted_drive::scripted_drive(const std::vector<int32_t>& track_sectors, int first_track,
                               int32_t first_sector)
{
    scripted_drive& d = *this;
    d.toc.first_track = static_cast<uint8_t>(first_track);
    d.toc.last_track = static_cast<uint8_t>(first_track + int(track_sectors.size()) - 1);
    int32_t sector = first_sector;
    int index = 0;
    for (int32_t n : track_sectors) {
        scripted_set_entry(d.toc, index, static_cast<uint8_t>(first_track + index), sector);
        sector += n;
        ++index;
    }
    scripted_set_entry(d.toc, index, 0xAA, sector);
}

void scripted_drive::put_bytes(uint32_t sector, const std::vector<uint8_t>& bytes)
{
    for (size_t off = 0; off < bytes.size(); off += cd_sector_bytes, ++sector) {
        std::vector<uint8_t> s(cd_sector_bytes);
        sector_bytes(sector, s.data());
        const size_t n = std::min<size_t>(cd_sector_bytes, bytes.size() - off);
        std::memcpy(s.data(), bytes.data() + off, n);
        content_[sector] = std::move(s);
    }
}

void scripted_drive::sector_bytes(uint32_t sector, uint8_t* out) const
{
    auto it = content_.find(sector);
    if (it != content_.end()) {
        std::memcpy(out, it->second.data(), cd_sector_bytes);
        return;
    }
    fill_marked_sector(sector, out);
}

cd_drive_handle scripted_drive::op_open(void* env, const char* device_path)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    if (d->fail_open || device_path != d->accepted_device)
        return nullptr;
    ++d->opens;
    const int id = d->next_handle_++;
    d->handles_.push_back(id);
    return reinterpret_cast<cd_drive_handle>(static_cast<intptr_t>(id));
}

bool scripted_drive::op_read_toc(void* env, cd_drive_handle, cd_toc* toc)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    ++d->toc_requests;
    if (d->fail_toc)
        return false;
    *toc = d->toc;
    return true;
}

bool scripted_drive::op_read_raw(void* env, cd_drive_handle, uint32_t sector, uint32_t count,
                                 void* buffer, uint32_t* delivered)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    ++d->read_requests;
    d->reads.emplace_back(sector, count);
    const uint64_t end = uint64_t(sector) + count;  // one past the last sector asked for
    if (d->gone || (count > 0 && end > d->fail_from_sector)) {
        d->gone = true;
        return false;
    }
    for (uint32_t refused : d->refused_sectors)
        if (refused >= sector && refused < end)
            return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        d->sector_bytes(sector + i, out + size_t(i) * cd_sector_bytes);
    int64_t bytes = int64_t(count) * cd_sector_bytes - d->short_by_bytes + d->report_extra_bytes;
    *delivered = static_cast<uint32_t>(std::clamp<int64_t>(bytes, 0, UINT32_MAX));
    return true;
}

void scripted_drive::op_release(void* env, cd_drive_handle drive)
{
    auto* d = static_cast<scripted_drive*>(env);
    std::lock_guard lock(d->mutex_);
    const int id = static_cast<int>(reinterpret_cast<intptr_t>(drive));
    auto it = std::find(d->handles_.begin(), d->handles_.end(), id);
    if (it == d->handles_.end()) {
        d->released_unknown_handle = true;
        return;
    }
    d->handles_.erase(it);
    ++d->releases;
}
