// A track's sums made on the second thread, against the published formulas
// computed here one frame at a time: bytes copied in pieces of every size,
// and bytes summed in place from buffers the caller reuses as soon as the
// next call returns (ThreadSanitizer runs this).
#include "cdaconv/checksum/checksum_thread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> track_bytes(size_t frames)
{
    std::vector<uint8_t> bytes(frames * 4);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// CRC-32 (reflected, 0xEDB88320) bit by bit, and AccurateRip v1 and v2 of
// a track in the middle of a disc: the sums of position times frame, v2
// with the high halves of the products added.
track_checksum_values reference(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu, v1 = 0, v2 = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    for (size_t i = 0; i < bytes.size() / 4; ++i) {
        const uint32_t frame = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                               uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        const uint64_t product = uint64_t(frame) * (i + 1);
        v1 += static_cast<uint32_t>(product);
        v2 += static_cast<uint32_t>(product) + static_cast<uint32_t>(product >> 32);
    }
    return {~crc, v1, v2};
}

void expect_sums(const track_checksums& sums, const track_checksum_values& want)
{
    const track_checksum_values got = sums.values();
    EXPECT_EQ(got.crc32, want.crc32);
    EXPECT_EQ(got.accuraterip_v1, want.accuraterip_v1);
    EXPECT_EQ(got.accuraterip_v2, want.accuraterip_v2);
}

TEST(checksum_thread_concurrency, copied_pieces_give_the_published_sums)
{
    const std::vector<uint8_t> bytes = track_bytes(300000);  // several blocks of the thread's
    track_checksums sums(false, false);
    {
        checksum_thread thread(sums);
        const size_t pieces[] = {1, 3, 9408, 262143, 262145, 2, 700001};
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i) {
            const size_t n = std::min(pieces[i % std::size(pieces)], bytes.size() - at);
            thread.add(bytes.data() + at, n);
            at += n;
        }
        thread.finish();
    }
    expect_sums(sums, reference(bytes));
}

TEST(checksum_thread_concurrency, bytes_in_place_are_summed_before_their_buffer_is_reused)
{
    const std::vector<uint8_t> bytes = track_bytes(200000);
    track_checksums sums(false, false);
    {
        checksum_thread thread(sums);
        // Two buffers in turn: each is overwritten with garbage once the
        // call after the one that gave it has returned.
        std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(9408), std::vector<uint8_t>(9408)};
        int previous = -1;
        for (size_t at = 0, k = 0; at < bytes.size(); at += 9408, ++k) {
            const size_t n = std::min<size_t>(9408, bytes.size() - at);
            std::vector<uint8_t>& buffer = buffers[k % 2];
            std::copy(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + n), buffer.begin());
            thread.add_in_place(buffer.data(), n);
            if (previous >= 0)
                std::fill(buffers[previous].begin(), buffers[previous].end(), uint8_t{0xA5});
            previous = int(k % 2);
        }
        thread.finish();
    }
    expect_sums(sums, reference(bytes));
}

}  // namespace
