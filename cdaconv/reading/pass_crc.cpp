// The CRC32 of a read pass, marked at every second of the track.
#include <algorithm>

#include "cdaconv/reading/reading.h"
#include "platform/cd_geometry.h"

void pass_crc::add(const uint8_t* data, size_t size)
{
    while (size > 0) {
        // Bytes left to the next second boundary. Exactly on a boundary this is a whole second,
        // not 0, so the loop advances and no chunk runs past a mark.
        const uint64_t to_mark = cd_bytes_per_second - bytes_ % cd_bytes_per_second;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(to_mark, size));
        state_ = crc32_update(state_, data, n);
        bytes_ += n;
        data += n;
        size -= n;
        if (bytes_ % cd_bytes_per_second == 0)
            marks_.push_back(state_);
    }
}

int64_t pass_crc::seconds_alike(const pass_crc& a, const pass_crc& b)
{
    const size_t n = std::min(a.marks_.size(), b.marks_.size());
    size_t i = 0;
    while (i < n && a.marks_[i] == b.marks_[i])
        ++i;
    // A last part second has no mark, so passes that differ only there still count every full
    // second.
    return static_cast<int64_t>(i);
}
