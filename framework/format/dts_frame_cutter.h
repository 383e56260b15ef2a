// Cuts a DTS Coherent Acoustics stream, handed over in pieces of any size,
// into its frames, as the library's DTS parser does for a stream whose
// packets must reach the decoder one frame each.
//
// The first sync word found fixes the stream's packing; a frame runs from
// its sync word to the next sync word of that packing. The bytes before the
// first frame go out with it, and the bytes after the last frame with that
// one, so the pieces together are the bytes handed over, in order.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "framework/codec/dts_sync.h"

class dts_frame_cutter {
public:
    // A stretch this long without a frame's end goes out as it is: no frame is
    // a quarter as long, and memory stays bounded on a stream that is not DTS.
    static constexpr size_t max_piece = 64 * 1024;

    // Appends the next bytes of the stream. Throws std::bad_alloc.
    void append(const uint8_t* data, size_t size);

    // The length of the next whole frame at the front, or 0 while its end
    // has not come yet.
    size_t next_frame();

    const uint8_t* data() const { return bytes_.data() + front_; }
    size_t size() const { return bytes_.size() - front_; }
    // Drops the first `n` bytes (a frame handed out, or all at the end).
    void consume(size_t n);

private:
    // The offset, from `from` on, of the first sync word of the stream's
    // packing (of any packing while none is fixed), or the end of the scan.
    size_t find_sync(size_t from, size_t end) const;

    // The bytes held are those from front_ on: the ones before it are
    // dropped all at once, when they are the larger part.
    std::vector<uint8_t> bytes_;
    size_t front_ = 0;
    dts_packing_of_sync packing_ = dts_packing_of_sync::none;
    bool in_frame_ = false;  // a sync word has been passed: the next one ends the frame
    size_t scan_ = 0;        // the first offset (from front_) not yet looked at
};
