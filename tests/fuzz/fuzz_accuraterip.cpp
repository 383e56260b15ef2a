// AccurateRip response files as the user may hand them in: any bytes.
// Checked: nothing crashes; a file that parses is exactly its chunks (each
// a 13-byte header and 9 bytes for each of its 1 to 255 tracks, laid end to
// end over the whole input, every field as the bytes hold it); a track's
// own sum in a counted entry is accurate; the disc check runs on anything
// that parsed.
#include <cstdint>
#include <cstring>

#include "cdaconv/accuraterip/accuraterip.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

disc_layout fuzz_disc(int first, int tracks)
{
    disc_layout disc;
    for (int i = 0; i < tracks; ++i) {
        disc_track t;
        t.number = first + i;
        t.start = 1000 * i;
        t.length = 1000;
        disc.tracks.push_back(t);
    }
    disc.lead_out = 1000 * tracks;
    return disc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    accuraterip_response response;
    std::string problem;
    if (!accuraterip_parse(std::vector<uint8_t>(data, data + size), response.chunks, problem))
        return 0;
    size_t at = 0;
    for (const accuraterip_chunk& chunk : response.chunks) {
        FUZZ_CHECK(at + 13 <= size);
        FUZZ_CHECK(chunk.tracks >= 1 && chunk.tracks <= 255 && chunk.tracks == data[at]);
        FUZZ_CHECK(chunk.entries.size() == size_t(chunk.tracks));
        FUZZ_CHECK(chunk.id1 == le32(data + at + 1) && chunk.id2 == le32(data + at + 5) &&
                   chunk.freedb == le32(data + at + 9));
        at += 13;
        for (const accuraterip_entry& e : chunk.entries) {
            FUZZ_CHECK(at + 9 <= size);
            FUZZ_CHECK(e.confidence == data[at] && e.crc == le32(data + at + 1) && e.sector_450 == le32(data + at + 5));
            at += 9;
        }
    }
    FUZZ_CHECK(at == size);

    const disc_layout disc = fuzz_disc(1 + data[0] % 3, 1 + data[size - 1] % 99);
    const accuraterip_chunk& first = response.chunks.front();
    for (const disc_track& t : disc.tracks) {
        const size_t index = static_cast<size_t>(t.number - disc.tracks.front().number);
        const uint32_t v1 = index < first.entries.size() ? first.entries[index].crc : 0;
        const accuraterip_result r = accuraterip_check(response, disc, t.number, v1, ~v1);
        FUZZ_CHECK(r.verdict != accuraterip_verdict::accurate || (r.confidence >= 1 && r.version >= 1));
        // A track whose entry in the first pressing counts holds its own sum.
        if (index < first.entries.size() && first.entries[index].confidence > 0)
            FUZZ_CHECK(r.verdict == accuraterip_verdict::accurate);
    }
    disc_ids ids;
    ids.accuraterip_id1 = first.id1;
    ids.accuraterip_id2 = first.id2;
    ids.freedb = first.freedb;
    (void)accuraterip_disc_mismatch(response, ids);
    return 0;
}
