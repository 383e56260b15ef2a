// The AccurateRip database's file read back: chunks of the published layout
// written here byte by byte, and the broken files refused with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdaconv/checksum/checksum.h"

namespace {

// Appends the lowest byte first: 0x00164419 in 4 bytes becomes 19 44 16 00. `bytes` must not
// exceed 4, as a shift by 32 would be undefined.
void put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// A chunk of `tracks` entries, track i's sums 0x11110000 + i and 0x22220000 + i.
std::vector<uint8_t> chunk(int tracks, uint32_t id1)
{
    // The layout is a header of 1 + 3 * 4 = 13 bytes, then 9 bytes a track, so 3 tracks make 40
    // bytes. The cut positions in the tests below follow from this.
    std::vector<uint8_t> out;
    put(out, static_cast<uint32_t>(tracks), 1);
    put(out, id1, 4);
    put(out, 0x00b9f6e2, 4);
    put(out, 0x9e11600b, 4);
    // Confidence counts down from 200 while the sums count up, so an entry read from the wrong
    // place shows a wrong value.
    for (int i = 0; i < tracks; ++i) {
        put(out, static_cast<uint32_t>(200 - i), 1);
        put(out, 0x11110000u + static_cast<uint32_t>(i), 4);
        put(out, 0x22220000u + static_cast<uint32_t>(i), 4);
    }
    return out;
}

TEST(accuraterip_file, reads_every_chunk_little_endian)
{
    // The two chunks differ in id1 alone, which shows that the second is read from its own bytes.
    std::vector<uint8_t> bytes = chunk(11, 0x00164419);
    const std::vector<uint8_t> second = chunk(11, 0x00164420);
    bytes.insert(bytes.end(), second.begin(), second.end());
    std::vector<accuraterip_chunk> chunks;
    std::string error;
    ASSERT_TRUE(accuraterip_parse(bytes, chunks, error)) << error;
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].tracks, 11);
    EXPECT_EQ(chunks[0].id1, 0x00164419u);
    EXPECT_EQ(chunks[1].id1, 0x00164420u);
    EXPECT_EQ(chunks[0].id2, 0x00b9f6e2u);
    EXPECT_EQ(chunks[0].freedb, 0x9e11600bu);
    ASSERT_EQ(chunks[1].entries.size(), 11u);
    // The last entry of the second chunk, i = 10: 200 - 10 = 190. It comes out right only if each
    // size before it was.
    EXPECT_EQ(chunks[1].entries[10].confidence, 190);
    EXPECT_EQ(chunks[1].entries[10].crc, 0x1111000Au);
    EXPECT_EQ(chunks[1].entries[10].sector_450, 0x2222000Au);
}

TEST(accuraterip_file, refuses_broken_files)
{
    const std::vector<uint8_t> whole = chunk(3, 1);
    // The header case keeps 12 of 13 bytes and the entries case 39 of 40. The last case has a
    // complete header whose count is 0.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "it is empty"},
        {"cut in the header", {whole.begin(), whole.begin() + 12}, "it ends inside a chunk's header (byte 0)"},
        {"cut in the entries", {whole.begin(), whole.end() - 1}, "a chunk of 3 tracks does not fit (byte 0)"},
        {"no tracks", {0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, "a chunk of 0 tracks does not fit (byte 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<accuraterip_chunk> chunks;
        std::string error;
        EXPECT_FALSE(accuraterip_parse(c.bytes, chunks, error));
        EXPECT_EQ(error, c.error);
    }
    // A good chunk followed by a cut one: the position of the cut one.
    std::vector<uint8_t> two = whole;
    // The extra 20 bytes are a full header and 7 bytes of entries. The error must give byte 40,
    // where the cut chunk begins, and not the place where the data ends.
    two.insert(two.end(), whole.begin(), whole.begin() + 20);
    std::vector<accuraterip_chunk> chunks;
    std::string error;
    EXPECT_FALSE(accuraterip_parse(two, chunks, error));
    EXPECT_EQ(error, "a chunk of 3 tracks does not fit (byte 40)");
}

}  // namespace
