#include "tests/support/image_writers.h"

#include <algorithm>

#include "platform/cd_geometry.h"

namespace {

void put_be(image_bytes& b, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void put_le(image_bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void put_text(image_bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}

// The length field counts the data alone, not the eight bytes of id and length, so an empty chunk
// takes 8 bytes. The id must have four characters.
void chunk(image_bytes& b, const char* id, const image_bytes& data)
{
    put_text(b, id);
    put_be(b, data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
}

// CRC-16/CCITT over the 16 bytes of a pack, inverted, as CD-Text stores it.
uint16_t pack_crc(const uint8_t* p)
{
    // The register starts at 0 and takes each byte into its high half, so bits are processed from
    // the most significant down.
    uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int k = 0; k < 8; ++k)
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return uint16_t(~crc);
}

// Holds for 0 to 99: 42 becomes 4 * 16 + 2 = 0x42.
uint8_t bcd(int v)
{
    return uint8_t(v / 10 * 16 + v % 10);
}

}  // namespace

image_bytes seeded_audio(uint32_t sectors, uint32_t seed)
{
    image_bytes b(size_t(sectors) * cd_sector_bytes);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t& byte : b) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after very
        // short periods.
        byte = uint8_t(state >> 16);
    }
    return b;
}

image_bytes byte_swapped(image_bytes bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

image_bytes wave_file(const image_bytes& pcm)
{
    image_bytes b;
    put_text(b, "RIFF");
    // The 36 is "WAVE" (4), the whole format chunk (24) and the data chunk's header (8).
    put_le(b, 36 + pcm.size(), 4);
    put_text(b, "WAVEfmt ");
    put_le(b, 16, 4);
    // From here the format fields are PCM, two channels, the frame rate, 176,400 bytes a second, 4
    // bytes a frame and 16 bits a sample.
    put_le(b, 1, 2);
    put_le(b, 2, 2);
    put_le(b, 44100, 4);
    put_le(b, 44100 * 4, 4);
    put_le(b, 4, 2);
    put_le(b, 16, 2);
    put_text(b, "data");
    put_le(b, pcm.size(), 4);
    b.insert(b.end(), pcm.begin(), pcm.end());
    return b;
}

image_bytes cd_text_packs(const std::vector<cd_text_item>& items, int tracks)
{
    image_bytes packs;
    int counts[16] = {};
    int seq = 0;
    // Appends one 18-byte pack: 4 header bytes, 12 of text and the CRC. A pack that starts 24
    // characters into its string writes 15 as its position.
    auto pack = [&](uint8_t type, uint8_t track, uint8_t position, const uint8_t* text) {
        const size_t at = packs.size();
        packs.insert(packs.end(), {type, track, uint8_t(seq++), uint8_t(std::min<int>(position, 15))});
        packs.insert(packs.end(), text, text + 12);
        // The address is taken after the inserts, which may have moved the vector's storage.
        const uint16_t crc = pack_crc(packs.data() + at);
        packs.insert(packs.end(), {uint8_t(crc >> 8), uint8_t(crc)});
        ++counts[type & 0x0F];
    };
    // Type 0x8F is left out because its packs hold the counts of all the others and can only be
    // filled afterwards.
    for (uint8_t type = 0x80; type < 0x8F; ++type) {
        // The type's strings, each with the track it belongs to.
        std::string stream;
        std::vector<std::pair<size_t, uint8_t>> starts;
        for (const cd_text_item& item : items) {
            if (item.type != type)
                continue;
            starts.push_back({stream.size(), item.track});
            stream += item.text;
            stream += '\0';
        }
        for (size_t at = 0; at < stream.size(); at += 12) {
            // The zeros pad the last pack of a type when fewer than 12 characters remain.
            uint8_t text[12] = {};
            std::copy_n(stream.begin() + long(at), std::min<size_t>(12, stream.size() - at), text);
            // A pack belongs to the last string that starts at or before its first character. With
            // strings starting at 0 and 6, the pack at 12 belongs to the second and has position
            // 6.
            size_t owner = 0;
            while (owner + 1 < starts.size() && starts[owner + 1].first <= at)
                ++owner;
            pack(type, starts[owner].second, uint8_t(at - starts[owner].first), text);
        }
    }
    uint8_t info[36] = {};
    info[0] = 0x00;  // ISO 8859-1
    info[1] = 1;
    info[2] = uint8_t(tracks);
    // Set before the table is copied, since the three size packs count themselves too.
    counts[15] = 3;
    for (int t = 0; t < 16; ++t)
        info[4 + t] = uint8_t(counts[t]);
    info[20] = uint8_t(seq + 2);  // the last sequence number of block 0
    info[28] = 0x09;              // English
    for (int i = 0; i < 3; ++i) {
        // Offsets the increment that pack() makes, so the count stays at 3.
        --counts[15];
        pack(0x8F, uint8_t(i), 0, info + 12 * i);
    }
    return packs;
}

nrg_image nrg_build(const nrg_layout& layout)
{
    nrg_image image;
    const bool v1 = layout.old_footer;
    const int field = v1 ? 4 : 8;
    struct placed {
        uint64_t index0, index1, end;
        int32_t lba1;
        uint32_t size;
    };
    std::vector<placed> where;
    int32_t lba = -int32_t(layout.lead_in);
    uint32_t seed = layout.seed;
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const nrg_track_layout& t = layout.tracks[i];
        const uint32_t size = t.data ? 2048 : cd_sector_bytes;
        // Disc-at-once: track 1's 150 lead-in sectors and each INDEX 00 are
        // in the file; track-at-once: only the tracks' own sectors, each
        // after the first 150 sectors after the one before.
        uint32_t pregap = layout.track_at_once ? 0 : t.pregap + (i == 0 ? layout.lead_in : 0);
        if (layout.track_at_once)
            lba = i == 0 ? 0 : lba + 150;
        placed p{};
        p.size = size;
        p.index0 = image.file.size();
        p.index1 = p.index0 + uint64_t(pregap) * size;
        p.end = p.index1 + uint64_t(t.sectors) * size;
        p.lba1 = lba + int32_t(pregap);
        const image_bytes audio = seeded_audio(pregap + t.sectors, seed++);
        for (uint32_t s = 0; s < pregap + t.sectors; ++s) {
            const uint8_t* sector = audio.data() + size_t(s) * cd_sector_bytes;
            image.file.insert(image.file.end(), sector, sector + size);
            const int32_t at = lba + int32_t(s);
            if (at < 0)
                continue;
            // The disc as a drive reads it: TAO gaps and data sectors as zeros here.
            image.disc.resize(size_t(at + 1) * cd_sector_bytes, 0);
            if (!t.data)
                std::copy_n(sector, cd_sector_bytes, image.disc.end() - cd_sector_bytes);
        }
        if (layout.track_at_once && i + 1 < layout.tracks.size())
            image.disc.resize(image.disc.size() + size_t(150) * cd_sector_bytes, 0);
        image.starts.push_back(p.lba1);
        lba += int32_t(pregap + t.sectors);
        where.push_back(p);
    }
    image.starts.push_back(lba);
    image.disc.resize(size_t(lba) * cd_sector_bytes, 0);

    const uint64_t chunks = image.file.size();
    image_bytes& f = image.file;
    const uint32_t n = uint32_t(layout.tracks.size());
    if (layout.track_at_once) {
        image_bytes etn;
        uint32_t image_sector = 0;
        for (uint32_t i = 0; i < n; ++i) {
            put_be(etn, where[i].index1, field);
            put_be(etn, where[i].end - where[i].index1, field);
            put_be(etn, layout.tracks[i].data ? 0 : 7, 4);
            put_be(etn, image_sector, 4);
            put_be(etn, 0, field);
            image_sector += layout.tracks[i].sectors;
        }
        chunk(f, v1 ? "ETNF" : "ETN2", etn);
    } else {
        image_bytes cue;
        auto entry = [&](bool data, uint8_t track, uint8_t index, int32_t at, uint8_t control = 0) {
            cue.insert(cue.end(), {uint8_t((data ? 0x41 : 0x01) | control << 4), track, index, 0});
            if (v1) {
                const int32_t address = at + cd_lead_in_sectors;
                cue.insert(cue.end(), {0, bcd(address / 4500), bcd(address / 75 % 60), bcd(address % 75)});
            } else {
                put_be(cue, uint32_t(at), 4);
            }
        };
        entry(layout.tracks[0].data, 0, 0, -int32_t(layout.lead_in));
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t index0 = where[i].lba1 - int32_t((where[i].index1 - where[i].index0) / where[i].size);
            entry(layout.tracks[i].data, bcd(int(i + 1)), 0, index0, layout.tracks[i].control);
            entry(layout.tracks[i].data, bcd(int(i + 1)), 1, where[i].lba1, layout.tracks[i].control);
        }
        entry(false, 0xAA, 1, lba);
        chunk(f, v1 ? "CUES" : "CUEX", cue);

        image_bytes dao;
        const uint32_t dao_size = 22 + n * (v1 ? 30 : 42);
        put_le(dao, dao_size, 4);
        std::string mcn = layout.mcn;
        mcn.resize(13, '\0');
        put_text(dao, mcn);
        dao.insert(dao.end(), {0, 0, 0, 1, uint8_t(n)});
        for (uint32_t i = 0; i < n; ++i) {
            std::string isrc = layout.tracks[i].isrc;
            isrc.resize(12, '\0');
            put_text(dao, isrc);
            put_be(dao, where[i].size, 2);
            dao.insert(dao.end(), {uint8_t(layout.tracks[i].data ? 0x00 : 0x07), 0, 0, 1});
            put_be(dao, where[i].index0, field);
            put_be(dao, where[i].index1, field);
            put_be(dao, where[i].end, field);
        }
        chunk(f, v1 ? "DAOI" : "DAOX", dao);
    }
    if (layout.with_text)
        chunk(f, "CDTX", layout.text);
    image_bytes sinf;
    put_be(sinf, n, 4);
    chunk(f, "SINF", sinf);
    image_bytes mtyp;
    put_be(mtyp, 1, 4);
    chunk(f, "MTYP", mtyp);
    chunk(f, "END!", {});
    if (v1) {
        put_be(f, 0, 4);
        put_text(f, "NERO");
        put_be(f, chunks, 4);
    } else {
        put_text(f, "NER5");
        put_be(f, chunks, 8);
    }
    return image;
}
