// FLAC frames given their place in a stream: a stream of a fixed block size
// encoded in separate pieces is joined by giving each piece's frames the
// frame number they have in the whole stream, with the frame header's
// CRC-8 and the frame's CRC-16 computed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the encoded frame `frame` (`size` bytes, of a fixed-blocksize
// stream) to `out` as frame number `number` (below 2^31). False, with
// nothing appended, when the bytes are no such frame.
bool flac_frame_renumber(const uint8_t* frame, size_t size, uint32_t number, std::vector<uint8_t>& out);
