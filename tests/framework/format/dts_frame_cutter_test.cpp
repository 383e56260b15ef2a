// The DTS frame cutter on streams made here of frames of known lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/format/dts_frame_cutter.h"

namespace {

using bytes = std::vector<uint8_t>;

struct packing_case {
    const char* name;
    bytes sync;  // the sync word, with the 14-bit packings' completing word
};

const packing_case packings[] = {
    {"be16", {0x7F, 0xFE, 0x80, 0x01}},
    {"le16", {0xFE, 0x7F, 0x01, 0x80}},
    {"be14", {0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF3}},
    {"le14", {0xFF, 0x1F, 0x00, 0xE8, 0xF3, 0x07}},
};

// A frame of `length` bytes: the sync word, then filler that holds none.
bytes frame(const bytes& sync, size_t length)
{
    bytes f(length, 0x55);
    std::copy(sync.begin(), sync.end(), f.begin());
    return f;
}

bytes joined(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Feeds `stream` in pieces of `chunk` bytes, taking every frame as soon as
// the cutter gives it; returns the lengths taken. `rest` gets what is left.
std::vector<size_t> cut(const bytes& stream, size_t chunk, bytes& rest)
{
    dts_frame_cutter cutter;
    std::vector<size_t> taken;
    bytes out;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        cutter.append(stream.data() + at, std::min(chunk, stream.size() - at));
        while (const size_t n = cutter.next_frame()) {
            taken.push_back(n);
            out.insert(out.end(), cutter.data(), cutter.data() + n);
            cutter.consume(n);
        }
    }
    rest.assign(cutter.data(), cutter.data() + cutter.size());
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out == stream, true) << "the pieces are not the stream's bytes";
    return taken;
}

TEST(dts_frame_cutter, cuts_each_packing_at_its_frames_in_pieces_of_any_size)
{
    for (const packing_case& p : packings) {
        for (size_t chunk : {size_t(1), size_t(5), size_t(9408)}) {
            SCOPED_TRACE(std::string(p.name) + " in pieces of " + std::to_string(chunk));
            // Seven bytes before the first frame go out with it; the last
            // frame waits for the end of the stream.
            const bytes last = frame(p.sync, 120);
            const bytes stream = joined({bytes(7, 0), frame(p.sync, 100), frame(p.sync, 150), last});
            bytes rest;
            EXPECT_EQ(cut(stream, chunk, rest), (std::vector<size_t>{107, 150}));
            EXPECT_EQ(rest == last, true);
        }
    }
}

// Inside a 14-bit little-endian frame: a 14-bit sync word without its
// completing word, and a whole sync word of another packing.
TEST(dts_frame_cutter, cuts_only_at_whole_sync_words_of_the_stream_packing)
{
    const bytes& le14 = packings[3].sync;
    bytes first = frame(le14, 200);
    const uint8_t broken[] = {0xFF, 0x1F, 0x00, 0xE8, 0x00, 0x07};
    std::copy(std::begin(broken), std::end(broken), first.begin() + 40);
    std::copy(packings[0].sync.begin(), packings[0].sync.end(), first.begin() + 80);
    std::copy(packings[2].sync.begin(), packings[2].sync.end(), first.begin() + 120);
    const bytes stream = joined({first, frame(le14, 90), frame(le14, 60)});
    bytes rest;
    EXPECT_EQ(cut(stream, 64, rest), (std::vector<size_t>{200, 90}));
    EXPECT_EQ(rest.size(), 60u);
}

// A stream without frames goes out in stretches of max_piece bytes.
TEST(dts_frame_cutter, hands_out_a_stream_without_frames_in_bounded_stretches)
{
    const bytes stream(2 * dts_frame_cutter::max_piece + 1000, 0x55);
    bytes rest;
    EXPECT_EQ(cut(stream, 1000, rest), (std::vector<size_t>{dts_frame_cutter::max_piece, dts_frame_cutter::max_piece}));
    EXPECT_EQ(rest.size(), 1000u);
}

}  // namespace
