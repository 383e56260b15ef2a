// cdaconv's own reading of a run of frames: requests of read_request_sectors,
// the next one made on a reader thread while the caller takes the block
// before. A drive reading at speed answers a request within milliseconds;
// one that has to wait for the host's checksums and writes between requests
// loses its place on the disc and turns the disc round again, so the reader
// keeps the next request coming.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "cdaconv/os/handoff.h"
#include "cdaconv/reading/reading.h"
#include "platform/cd_geometry.h"

namespace {

constexpr size_t block_bytes = size_t{read_request_sectors} * cd_sector_bytes;

// Blocks of one request each: one being read, one being taken, two for a
// caller slow for a moment. They are held for the run, whatever its length.
constexpr int32_t ring_blocks = read_ahead_blocks;

// Sectors first ... last, read a request at a time into a ring of blocks by
// a reader thread, at most ring_blocks ahead of the block the caller takes.
// Where no thread can be had, or the run is one block, each block is read
// on the caller's thread when it is wanted.
class sector_ring {
public:
    sector_ring(drive_sectors& drive, int32_t first, int32_t last)
        : drive_(drive),
          first_(first),
          last_(last),
          blocks_((last - first) / read_request_sectors + 1),
          reads_([this](int32_t& index) { read(index); }, blocks_ > 1)
    {
        for (int32_t i = 0; i < std::min(ring_blocks, blocks_); ++i)
            slots_[i].reset(new uint8_t[block_bytes]);
        if (reads_.threaded())
            for (int32_t i = 0; i < std::min(ring_blocks, blocks_); ++i)
                reads_.give(i);
    }

    // The reader finishes the request it is making, if any, and stops.
    ~sector_ring() { stop_ = true; }

    sector_ring(const sector_ring&) = delete;
    sector_ring& operator=(const sector_ring&) = delete;

    int32_t blocks() const { return blocks_; }
    int32_t sector(int32_t index) const { return first_ + index * read_request_sectors; }
    int32_t count(int32_t index) const { return std::min(read_request_sectors, last_ - sector(index) + 1); }

    // Block `index` once it is read; null with `error` when one of its
    // sectors failed every retry. Blocks are waited for in order.
    const uint8_t* wait(int32_t index, std::string& error)
    {
        if (reads_.threaded())
            reads_.wait_done(uint64_t(index) + 1);
        else
            reads_.give(index);
        if (read_[index % ring_blocks])
            return slots_[index % ring_blocks].get();
        error = error_;
        return nullptr;
    }

    // The caller is done with block `index`: its slot takes a later block.
    void release(int32_t index)
    {
        if (reads_.threaded() && index + ring_blocks < blocks_)
            reads_.give(index + ring_blocks);
    }

private:
    // On the reader. After a failure, or once the caller stops, the blocks
    // given later are not read.
    void read(int32_t index)
    {
        const int32_t slot = index % ring_blocks;
        read_[slot] = false;
        if (failed_ || stop_.load(std::memory_order_relaxed))
            return;
        read_[slot] = drive_.read_sectors(sector(index), count(index), slots_[slot].get(), error_);
        failed_ = !read_[slot];
    }

    drive_sectors& drive_;
    const int32_t first_, last_, blocks_;
    std::unique_ptr<uint8_t[]> slots_[ring_blocks];
    // Whether the block a slot holds was read; seen by the caller once it
    // has waited for that block.
    bool read_[ring_blocks] = {};
    std::string error_;    // why the failed block was not read
    bool failed_ = false;  // the reader's own
    std::atomic<bool> stop_{false};
    // The requests given to the reader: up to ring_blocks ahead.
    handoff<int32_t, ring_blocks> reads_;
};

// `frames` frames of silence into `take`.
bool take_zeros(int64_t frames, const frame_sink& take)
{
    static const uint8_t zeros[block_bytes] = {};
    for (size_t left = static_cast<size_t>(frames) * 4; left > 0;) {
        const size_t n = std::min(left, sizeof zeros);
        if (!take(zeros, n))
            return false;
        left -= n;
    }
    return true;
}

}  // namespace

bool drive_sectors::stream_frames(int64_t first, int64_t count, const frame_sink& take, std::string& error)
{
    if (count <= 0)
        return true;
    const int64_t end_frame = int64_t(end_) * cd_frames_per_sector;
    // The frames outside the disc are silence.
    const int64_t lo = std::clamp<int64_t>(first, 0, end_frame), hi = std::clamp<int64_t>(first + count, 0, end_frame);
    zero_frames_ += count - std::max<int64_t>(0, hi - lo);
    if (hi <= lo)
        return take_zeros(count, take);
    if (!open(error))
        return false;
    if (!take_zeros(lo - first, take))
        return false;
    sector_ring ring(*this, static_cast<int32_t>(lo / cd_frames_per_sector),
                     static_cast<int32_t>((hi - 1) / cd_frames_per_sector));
    for (int32_t index = 0; index < ring.blocks(); ++index) {
        const uint8_t* block = ring.wait(index, error);
        if (block == nullptr)
            return false;
        // The frames of the block that were asked for.
        const int64_t block_first = int64_t(ring.sector(index)) * cd_frames_per_sector;
        const int64_t from = std::max(lo, block_first);
        const int64_t to = std::min(hi, block_first + int64_t(ring.count(index)) * cd_frames_per_sector);
        if (!take(block + (from - block_first) * 4, static_cast<size_t>(to - from) * 4))
            return false;
        ring.release(index);
    }
    return take_zeros(first + count - hi, take);
}

bool drive_sectors::read_frames(int64_t first, int64_t count, uint8_t* out, std::string& error)
{
    return stream_frames(
        first, count,
        [&out](const uint8_t* data, size_t size) {
            std::memcpy(out, data, size);
            out += size;
            return true;
        },
        error);
}
