#include "tests/fuzz/fuzz_drive.h"

#include <algorithm>
#include <cstring>

const cd_drive_ops fuzz_drive::ops = {
    fuzz_drive::op_open,
    fuzz_drive::op_read_toc,
    fuzz_drive::op_read_raw,
    fuzz_drive::op_release,
};

void fuzz_set_entry(cd_toc& toc, int index, uint8_t track, int64_t sector)
{
    int64_t frames = std::clamp<int64_t>(sector + 150, 0, (255 * 60 + 59) * 75 + 74);
    cd_toc_entry& e = toc.entries[index];
    e.control_adr = 0x10;
    e.track_number = track;
    e.address[1] = static_cast<uint8_t>(frames / (60 * 75));
    e.address[2] = static_cast<uint8_t>(frames / 75 % 60);
    e.address[3] = static_cast<uint8_t>(frames % 75);
}

void fuzz_drive::script(fuzz_input& in)
{
    const uint8_t shape = in.u8();
    fail_open = (shape & 0x01) != 0 && (shape & 0x02) != 0;  // rare: both bits
    fail_toc = (shape & 0x04) != 0 && (shape & 0x08) != 0;
    if (shape & 0x10)
        device.clear();

    toc.first_track = in.u8();
    toc.last_track = in.u8();
    if (shape & 0x20) {
        // Raw entries: any minutes, seconds (even past 59) and frames.
        const int n = in.u8() % (cd_toc_max_entries + 1);
        for (int i = 0; i < n; ++i)
            for (int b = 1; b < 4; ++b)
                toc.entries[i].address[b] = in.u8();
    } else {
        // Tracks one after the other, of fuzzed lengths, then the lead-out.
        const int tracks = in.u8() % cd_toc_max_entries;
        int64_t sector = in.u16() - 150;
        for (int i = 0; i < tracks; ++i) {
            fuzz_set_entry(toc, i, static_cast<uint8_t>(toc.first_track + i), sector);
            sector += in.flag() ? in.u16() : in.u8();
        }
        fuzz_set_entry(toc, tracks, 0xAA, sector);
    }

    if (shape & 0x40) {
        const int n = in.u8() % 4;
        for (int i = 0; i < n; ++i)
            refused.push_back(in.u32() % 400000);
        if (in.flag())
            gone_from = in.u32() % 400000;
    }
    if (shape & 0x80)
        reported_delta = static_cast<int16_t>(in.u16());
}

void fuzz_drive::sector_bytes(uint32_t sector, uint8_t* out) const
{
    if (content.empty()) {
        const uint32_t word = 0x5EC70000u ^ (sector * 2654435761u);
        for (uint32_t i = 0; i < cd_sector_bytes; i += 4)
            std::memcpy(out + i, &word, 4);
        return;
    }
    size_t at = static_cast<size_t>(uint64_t(sector) * cd_sector_bytes % content.size());
    for (uint32_t i = 0; i < cd_sector_bytes; ++i) {
        out[i] = content[at];
        if (++at == content.size())
            at = 0;
    }
}

bool fuzz_drive::is_live(cd_drive_handle handle) const
{
    const auto h = reinterpret_cast<uintptr_t>(handle);
    return std::find(live_.begin(), live_.end(), h) != live_.end();
}

cd_drive_handle fuzz_drive::op_open(void* env, const char* device_path)
{
    auto* d = static_cast<fuzz_drive*>(env);
    FUZZ_CHECK(device_path != nullptr && std::strlen(device_path) <= 6);
    if (d->fail_open || (!d->device.empty() && d->device != device_path))
        return nullptr;
    ++d->opens;
    d->live_.push_back(d->next_handle_);
    return reinterpret_cast<cd_drive_handle>(d->next_handle_++);
}

bool fuzz_drive::op_read_toc(void* env, cd_drive_handle drive, cd_toc* toc)
{
    auto* d = static_cast<fuzz_drive*>(env);
    FUZZ_CHECK(d->is_live(drive));
    if (d->fail_toc)
        return false;
    *toc = d->toc;
    return true;
}

bool fuzz_drive::op_read_raw(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                             void* buffer, uint32_t* delivered)
{
    auto* d = static_cast<fuzz_drive*>(env);
    FUZZ_CHECK(d->is_live(drive));           // never after the release
    FUZZ_CHECK(count <= d->max_count);       // never past the caller's whole sectors
    ++d->requests;
    d->last = {.sector = sector, .count = count};
    const uint64_t end = uint64_t(sector) + count;
    bool refuse = d->gone || (count > 0 && end > d->gone_from);
    d->gone = d->gone || refuse;
    for (uint32_t s : d->refused)
        refuse = refuse || (s >= sector && s < end);
    if (refuse) {
        d->last.refused = true;
        return false;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        d->sector_bytes(sector + i, out + size_t(i) * cd_sector_bytes);
    const int64_t asked = int64_t(count) * cd_sector_bytes;
    const int64_t reported = std::clamp<int64_t>(asked + d->reported_delta, 0, UINT32_MAX);
    if (reported < asked && !d->tail_fill.empty())
        for (int64_t i = reported; i < asked; ++i)
            out[i] = d->tail_fill[size_t(i - reported) % d->tail_fill.size()];
    d->last.reported = static_cast<uint32_t>(reported);
    *delivered = d->last.reported;
    return true;
}

void fuzz_drive::op_release(void* env, cd_drive_handle drive)
{
    auto* d = static_cast<fuzz_drive*>(env);
    const auto h = reinterpret_cast<uintptr_t>(drive);
    auto it = std::find(d->live_.begin(), d->live_.end(), h);
    FUZZ_CHECK(it != d->live_.end());        // released once, and only what was opened
    d->live_.erase(it);
    ++d->releases;
}
