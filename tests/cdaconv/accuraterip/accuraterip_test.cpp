// The response file's parser (the checksum library's) and the verdicts
// drawn from it, on responses laid out here byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdaconv/accuraterip/accuraterip.h"

namespace {

// Appends v with its lowest byte first whatever the host's byte order: 0x11223344 goes out as 44
// 33 22 11.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// What a test chooses for one track. The third number of an entry, the offset sum, is not kept
// here, because chunk() derives it from crc.
struct entry {
    uint8_t confidence;
    uint32_t crc;
};

// One chunk: the header, then confidence, track sum and offset sum a track.
std::vector<uint8_t> chunk(uint32_t id1, uint32_t id2, uint32_t freedb, const std::vector<entry>& entries)
{
    // The count byte is taken from the list itself, so count and entries agree until a test cuts
    // or alters the bytes. A chunk is 1 + 3 * 4 = 13 bytes of header and 1 + 2 * 4 = 9 bytes a
    // track: two tracks make 31.
    std::vector<uint8_t> out{static_cast<uint8_t>(entries.size())};
    put32(out, id1);
    put32(out, id2);
    put32(out, freedb);
    for (const entry& e : entries) {
        out.push_back(e.confidence);
        put32(out, e.crc);
        // The XOR makes the offset sum differ from the track sum, so a parser that mixes up the
        // two fields fails. 0xDEADBEEF gives 0x8BF81445.
        put32(out, e.crc ^ 0x5555AAAAu);
    }
    return out;
}

// Takes a by value, so the caller's chunk stays as it was and may be passed as both arguments.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(accuraterip_parse, reads_every_chunk_and_its_fields)
{
    const std::vector<uint8_t> bytes =
        join(chunk(0x11223344, 0x55667788, 0x99AABBCC, {{12, 0xDEADBEEF}, {3, 0x01020304}}),
             chunk(0x11223344, 0x55667788, 0x99AABBCC, {{7, 0xCAFEF00D}, {0, 0}}));
    accuraterip_response r;
    std::string error;
    // An assertion, not an expectation, because the lines below index into the chunks.
    ASSERT_TRUE(accuraterip_parse(bytes, r.chunks, error)) << error;
    ASSERT_EQ(r.chunks.size(), 2u);
    EXPECT_EQ(r.chunks[0].tracks, 2);
    EXPECT_EQ(r.chunks[0].id1, 0x11223344u);
    EXPECT_EQ(r.chunks[0].id2, 0x55667788u);
    EXPECT_EQ(r.chunks[0].freedb, 0x99AABBCCu);
    EXPECT_EQ(r.chunks[0].entries[0].confidence, 12);
    EXPECT_EQ(r.chunks[0].entries[0].crc, 0xDEADBEEFu);
    EXPECT_EQ(r.chunks[0].entries[0].sector_450, 0xDEADBEEFu ^ 0x5555AAAAu);
    EXPECT_EQ(r.chunks[1].entries[0].crc, 0xCAFEF00Du);
}

TEST(accuraterip_parse, refuses_what_is_no_response)
{
    // 31 bytes, which is why the cut second chunk below is reported at byte 31. Its 20 bytes hold
    // a whole header but not two entries, while the 7 bytes of the first cut and of the text are
    // less than a header.
    const std::vector<uint8_t> good = chunk(1, 2, 3, {{1, 4}, {1, 5}});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    } cases[] = {
        {"empty", {}, "it is empty"},
        {"header cut", {good.begin(), good.begin() + 7}, "it ends inside a chunk's header (byte 0)"},
        {"entries cut", {good.begin(), good.end() - 1}, "a chunk of 2 tracks does not fit (byte 0)"},
        {"second chunk cut", join(good, {good.begin(), good.begin() + 20}),
         "a chunk of 2 tracks does not fit (byte 31)"},
        {"no tracks", chunk(1, 2, 3, {}), "a chunk of 0 tracks does not fit (byte 0)"},
        {"text", {'<', 'h', 't', 'm', 'l', '>', '\n'}, "it ends inside a chunk's header (byte 0)"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that an earlier case's message cannot pass for this one's.
        std::vector<accuraterip_chunk> chunks;
        std::string error;
        EXPECT_FALSE(accuraterip_parse(c.bytes, chunks, error)) << c.name;
        EXPECT_EQ(error, c.problem) << c.name;
    }
}

// Lays the tracks end to end, 1000 sectors each, numbered from first: disc_of(3, 4) has tracks 3
// to 6 starting at 0, 1000, 2000 and 3000, with the lead-out at 4000. A data_track of 0 matches no
// number used here, so every track is audio.
disc_layout disc_of(int first, int tracks, int data_track = 0)
{
    disc_layout disc;
    for (int i = 0; i < tracks; ++i) {
        disc_track t;
        t.number = first + i;
        t.start = 1000 * i;
        t.length = 1000;
        t.data = t.number == data_track;
        disc.tracks.push_back(t);
    }
    disc.lead_out = 1000 * tracks;
    return disc;
}

TEST(accuraterip_check, verdicts_over_every_pressing)
{
    // Two pressings of a disc numbered from 3: track 3 matches v1 in one
    // (confidence 5) and v2 in the other (confidence 9); track 4 has other
    // sums; track 5 has entries of confidence 0 only; track 6 has none.
    const std::vector<uint8_t> bytes = join(chunk(1, 2, 3, {{5, 0xA1}, {4, 0xB0}, {0, 0xC1}}),
                                            chunk(1, 2, 3, {{9, 0xA2}, {2, 0xB9}, {0, 0}}));
    accuraterip_response r;
    std::string error;
    ASSERT_TRUE(accuraterip_parse(bytes, r.chunks, error)) << error;
    const disc_layout disc = disc_of(3, 4);
    // Entries go by position on the disc, not by track number: track 3 takes the first entry and
    // track 6 would need a fourth. In the first row both pressings match, and the one with
    // confidence 9 is expected. Track 5 equals the 0xC1 entry, yet confidence 0 leaves it
    // unchecked.
    const struct {
        int number;
        uint32_t v1, v2;
        accuraterip_verdict verdict;
        int confidence, version;
    } cases[] = {
        {3, 0xA1, 0xA2, accuraterip_verdict::accurate, 9, 2},
        {3, 0xA1, 0xFF, accuraterip_verdict::accurate, 5, 1},
        {3, 0xFF, 0xA2, accuraterip_verdict::accurate, 9, 2},
        {3, 0xFF, 0xFE, accuraterip_verdict::inaccurate, 0, 0},
        {4, 0xB1, 0xB2, accuraterip_verdict::inaccurate, 0, 0},
        {5, 0xC1, 0xC1, accuraterip_verdict::unchecked, 0, 0},
        {6, 0xD1, 0xD2, accuraterip_verdict::unchecked, 0, 0},
    };
    for (const auto& c : cases) {
        const accuraterip_result result = accuraterip_check(r, disc, c.number, c.v1, c.v2);
        SCOPED_TRACE("track " + std::to_string(c.number));
        // Compared as words so that a failure prints readable verdicts. Making one side a
        // std::string compares the text, not two pointers.
        EXPECT_EQ(accuraterip_verdict_word(result.verdict), std::string(accuraterip_verdict_word(c.verdict)));
        EXPECT_EQ(result.confidence, c.confidence);
        EXPECT_EQ(result.version, c.version);
    }
}

TEST(accuraterip_check, mixed_mode_entries_start_at_the_data_track)
{
    // Entry 1 is the data track's (zero, confidence 0); audio track 2 has
    // entry 2; the last audio track has none.
    const std::vector<uint8_t> bytes = chunk(1, 2, 3, {{0, 0}, {6, 0x22}});
    accuraterip_response r;
    std::string error;
    ASSERT_TRUE(accuraterip_parse(bytes, r.chunks, error)) << error;
    const disc_layout disc = disc_of(1, 3, 1);
    // If entries were counted over audio tracks alone, track 2 would fall on the zero entry and
    // come out unchecked.
    EXPECT_EQ(accuraterip_check(r, disc, 2, 0x22, 0).verdict, accuraterip_verdict::accurate);
    EXPECT_EQ(accuraterip_check(r, disc, 3, 0x33, 0).verdict, accuraterip_verdict::unchecked);
}

TEST(accuraterip_disc, a_file_for_another_disc_names_both_ids)
{
    disc_ids ids;
    ids.accuraterip_tracks = 3;
    ids.accuraterip_id1 = 0x0001b3a4;
    ids.accuraterip_id2 = 0x0004c8b1;
    ids.freedb = 0x1f0b7a03;
    accuraterip_response r;
    std::vector<uint8_t> bytes = chunk(0x0001b3a4, 0x0004c8b1, 0x1f0b7a03, {{1, 1}, {1, 2}, {1, 3}});
    std::string error;
    ASSERT_TRUE(accuraterip_parse(bytes, r.chunks, error)) << error;
    // An empty string means that every chunk belongs to this disc.
    EXPECT_EQ(accuraterip_disc_mismatch(r, ids), "");
    // Any one of the three ids differing, in any chunk, is another disc.
    for (const size_t at : {size_t{1}, size_t{5}, size_t{9}}) {
        std::vector<uint8_t> other = join(bytes, bytes);
        // Offsets 1, 5 and 9 are the lowest bytes of id1, id2 and the freedb id, after the count
        // byte. Flipping bit 0 changes the last hex digit: a4 to a5, b1 to b0, 03 to 02. The
        // change is made in the second chunk, so looking at the first alone would miss it.
        other[bytes.size() + at] ^= 1;
        ASSERT_TRUE(accuraterip_parse(other, r.chunks, error)) << error;
        const std::string line = accuraterip_disc_mismatch(r, ids);
        EXPECT_NE(line.find("003-0001b3a4-0004c8b1-1f0b7a03"), std::string::npos) << line;
        EXPECT_NE(line.find(at == 1 ? "003-0001b3a5-" : at == 5 ? "-0004c8b0-" : "-1f0b7a02"), std::string::npos)
            << line;
    }
}

}  // namespace
