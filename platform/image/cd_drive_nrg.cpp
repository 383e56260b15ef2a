// Nero images (.nrg): the disc's sectors, then a list of chunks that a
// footer at the file's end points to ("NER5" and a 64-bit offset, or "NERO"
// and a 32-bit one). A disc-at-once image (DAOX or DAOI chunk) gives each
// track's data as byte offsets of its INDEX 00, INDEX 01 and end, the disc
// running on without gaps from track 1's INDEX 00 (the lead-in's gap, in
// the image); a CUEX chunk gives the same addresses as sectors and is held
// against them, and without one track 1's INDEX 01 is sector 0. A track-at-once image
// (ETN2 or ETNF) gives each track's data and its sector counted without the
// 150-sector gaps the burner left before every track after the first: the
// gaps hold no data and read as silence. CDTX holds CD-Text packs.
#include "platform/image/cd_image_codes.h"
#include "platform/image/cd_image_disc.h"
#include "platform/image/cd_text_packs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The chunk list is read into memory whole. Its chunks take some bytes a
// track (42 a DAOX entry, 16 a CUEX track) and CD-Text a few KiB: 1 MiB is
// far beyond any real image, and a footer that points further back from the
// end is damaged.
constexpr uint64_t nrg_chunks_limit = 1 << 20;
// A track-at-once burn leaves a 2-second gap (150 sectors) before every
// track after the first; ETNF and ETN2 give each track's start without it.
constexpr int64_t nrg_tao_gap = 150;

uint64_t nrg_be(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

bool nrg_is(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

struct nrg_chunk {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    char id[5] = {};
};

// Bytes of a sector in the file and whether a track of this mode is audio,
// from a DAO entry's or a TAO entry's mode number.
struct nrg_mode {
    bool audio = false;
    bool known = false;
};

// The mode numbers Nero writes. libcdio's NRG driver reads 0 (Mode 1) and 2
// (Mode 2 Form 1) as 2,048 bytes a sector in the file, 3 (Mode 2), 6 (Mode 2
// mixed) and 0x20 as 2,336, and 7 (audio) as 2,352; this reader also takes
// 0x05 (2,352), 0x0F, and 0x10 to 0x12 (2,448: each sector followed by its
// 96 subchannel bytes), 0x10 being audio.
nrg_mode nrg_mode_of(uint32_t mode)
{
    switch (mode) {
    case 0x07: case 0x10: return {true, true};
    case 0x00: case 0x02: case 0x03: case 0x05: case 0x06: case 0x0F: case 0x11: case 0x12: case 0x20:
        return {false, true};
    default: return {false, false};
    }
}

bool nrg_sector_size_known(uint64_t size)
{
    return size == 2048 || size == 2324 || size == 2332 || size == 2336 || size == 2352 || size == 2448;
}

// A TAO entry's sector size from its mode.
uint32_t nrg_tao_block(uint32_t mode)
{
    switch (mode) {
    case 0x07: case 0x05: return 2352;
    case 0x10: case 0x11: case 0x12: return 2448;
    case 0x03: case 0x06: case 0x20: return 2336;
    default: return 2048;
    }
}

std::string nrg_printable(const uint8_t* p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == 0)
            break;
        if (p[i] < 0x20 || p[i] > 0x7E)
            return {};
        s += char(p[i]);
    }
    return s;
}

class nrg_reader {
public:
    nrg_reader(cd_image_disc& disc, uint64_t data_end) : disc_(disc), data_end_(data_end) {}

    std::string chunks(const std::vector<uint8_t>& area)
    {
        size_t at = 0;
        while (at + 8 <= area.size()) {
            nrg_chunk c;
            std::memcpy(c.id, area.data() + at, 4);
            c.size = uint32_t(nrg_be(area.data() + at + 4, 4));
            c.data = area.data() + at + 8;
            const std::string id = printable_id(c.id);
            if (c.size > area.size() - at - 8)
                return "the " + id + " chunk reaches past the end of the file";
            if (nrg_is(area.data() + at, "END!"))
                return {};
            if (nrg_is(area.data() + at, "CUEX") || nrg_is(area.data() + at, "CUES")) {
                if (cue_.data != nullptr)
                    return "two CUE chunks (an image of several sessions is not read)";
                cue_ = c;
            } else if (nrg_is(area.data() + at, "DAOX") || nrg_is(area.data() + at, "DAOI")) {
                if (dao_.data != nullptr)
                    return "two DAO chunks (an image of several sessions is not read)";
                dao_ = c;
            } else if (nrg_is(area.data() + at, "ETN2") || nrg_is(area.data() + at, "ETNF")) {
                if (tao_.data != nullptr)
                    return "two track lists (an image of several sessions is not read)";
                tao_ = c;
            } else if (nrg_is(area.data() + at, "CDTX")) {
                text_ = c;
            } else if (nrg_is(area.data() + at, "SINF")) {
                // One a session, holding its number of tracks.
                if (++sessions_ > 1)
                    return "an image of several sessions is not read";
            } else if (nrg_is(area.data() + at, "NER5") || nrg_is(area.data() + at, "NERO")) {
                return "a footer inside the chunk list";
            }
            at += 8 + size_t(c.size);
        }
        return "no END! chunk";
    }

    std::string lay_out()
    {
        if (dao_.data != nullptr && tao_.data != nullptr)
            return "both a DAO chunk and a TAO track list";
        if (dao_.data != nullptr)
            return dao();
        if (tao_.data != nullptr)
            return tao();
        if (cue_.data != nullptr)
            return std::string(cue_.id) + " chunk without the DAO chunk that says where the tracks lie";
        return "no track list (DAOX, DAOI, ETN2 or ETNF chunk)";
    }

    // One warning at most: CD-Text is optional, the audio rips without it.
    void text(const char* path)
    {
        if (text_.data == nullptr)
            return;
        disc_.text().tracks.resize(disc_.tracks.size());
        if (std::string problem = cd_text_packs_read(text_.data, text_.size, &disc_.text()); !problem.empty())
            disc_.add_note("warning: " + std::string(path) + ": the CD-Text (CDTX chunk) is damaged (" + problem +
                           "); it is ignored");
    }

private:
    static std::string printable_id(const char* id)
    {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += id[i] >= 0x20 && id[i] < 0x7F ? id[i] : '?';
        return s;
    }

    // Places `sectors` sectors of track data from `offset` in the file (a
    // sector taking `size` bytes there) at logical sector `lba`, which may
    // lie in the lead-in (below 0): only the sectors from 0 on are on disc.
    void place(int64_t lba, int64_t sectors, uint64_t offset, uint64_t size, bool audio)
    {
        if (lba < 0) {
            const int64_t skip = std::min(sectors, -lba);
            lba += skip;
            sectors -= skip;
            offset += uint64_t(skip) * size;
        }
        if (sectors <= 0)
            return;
        const uint64_t gap = uint64_t(lba) * cd_sector_bytes - disc_.end_byte();
        disc_.append(cd_image_run_zeros, gap, 0, false);
        const bool raw = size >= cd_sector_bytes;
        disc_.append(audio || raw ? 0 : cd_image_run_absent, uint64_t(sectors) * cd_sector_bytes, offset, false,
                     raw ? uint32_t(size) : cd_sector_bytes);
    }

    std::string dao()
    {
        const bool wide = std::strcmp(dao_.id, "DAOX") == 0;
        // The chunk: its own size again (little-endian), the 13-digit catalog
        // number, 3 bytes, the first and the last track (22 bytes); then an
        // entry a track: ISRC (12), sector size (2), mode (1), 3 bytes, and
        // the byte offsets of INDEX 00, INDEX 01 and the track's end, 8 bytes
        // each in DAOX (42 in all), 4 in DAOI (30).
        const uint32_t entry = wide ? 42 : 30, field = wide ? 8 : 4;
        if (dao_.size < 22 || (dao_.size - 22) % entry != 0 || dao_.size == 22)
            return std::string(dao_.id) + " chunk of " + std::to_string(dao_.size) + " bytes, not whole track entries";
        const uint32_t tracks = (dao_.size - 22) / entry;
        if (tracks > 99)
            return std::to_string(tracks) + " tracks (a disc holds 1 to 99)";
        const uint8_t first = dao_.data[20], last = dao_.data[21];
        if ((first != 0 || last != 0) && (first < 1 || last < first || uint32_t(last - first + 1) != tracks))
            return std::string(dao_.id) + " chunk naming tracks " + std::to_string(first) + " to " +
                   std::to_string(last) + " for " + std::to_string(tracks) + " entries";
        disc_.text().catalog = nrg_printable(dao_.data + 4, 13);

        // CUEX: the lead-in, then INDEX 00 and INDEX 01 of each track, then the lead-out.
        std::vector<int64_t> cue_index1;
        std::vector<uint8_t> cue_flags;  // each track's control bits but the data bit
        int64_t cue_lead_out = 0, lba = -cd_lead_in_sectors;
        if (cue_.data != nullptr && std::strcmp(cue_.id, "CUEX") == 0) {
            if (cue_.size != (2 + 2 * tracks) * 8)
                return "the CUEX chunk lists " + std::to_string(cue_.size / 8) + " entries for " +
                       std::to_string(tracks) + " tracks";
            auto cue_lba = [&](uint32_t i) { return int64_t(int32_t(uint32_t(nrg_be(cue_.data + 8 * i + 4, 4)))); };
            for (uint32_t t = 0; t < tracks; ++t) {
                const uint8_t* i0 = cue_.data + 8 * (1 + 2 * t);
                const uint8_t* i1 = i0 + 8;
                if (i0[1] != i1[1] || i0[2] != 0 || i1[2] != 1)
                    return "the CUEX chunk's entries of track " + std::to_string(t + 1) + " are not INDEX 00 and 01";
                cue_index1.push_back(cue_lba(2 + 2 * t));
                // The entry's first byte: control in the high nibble, ADR in the low.
                cue_flags.push_back(uint8_t(i1[0] >> 4 & ~cd_toc_control_data));
            }
            if (cue_.data[8 * (1 + 2 * tracks) + 1] != 0xAA)
                return "the CUEX chunk does not end with the lead-out";
            cue_lead_out = cue_lba(1 + 2 * tracks);
            lba = cue_lba(1);
        }
        if (lba > 0)
            return "track 1's INDEX 00 lies after the disc's first sector";

        uint64_t file_end = 0;
        disc_.text().tracks.resize(tracks);
        for (uint32_t t = 0; t < tracks; ++t) {
            const uint8_t* e = dao_.data + 22 + t * entry;
            const std::string which = "track " + std::to_string(t + 1) + ": ";
            const uint64_t size = nrg_be(e + 12, 2);
            const nrg_mode mode = nrg_mode_of(e[14]);
            const uint64_t index0 = nrg_be(e + 18, int(field)), index1 = nrg_be(e + 18 + field, int(field)),
                           end = nrg_be(e + 18 + 2 * field, int(field));
            if (!mode.known)
                return which + "a mode (" + std::to_string(e[14]) + ") that no Nero image is known to use";
            if (!nrg_sector_size_known(size) || (mode.audio && size != 2352 && size != 2448))
                return which + "sectors of " + std::to_string(size) + " bytes";
            if (index0 < file_end || index1 < index0 || end <= index1 || end > data_end_)
                return which + "its data lies outside the image or before the track before it";
            if ((index1 - index0) % size != 0 || (end - index1) % size != 0)
                return which + "its data is not whole sectors";
            const int64_t pregap = int64_t((index1 - index0) / size), body = int64_t((end - index1) / size);
            if (t == 0 && cue_index1.empty())
                lba = -pregap;  // without CUEX, track 1 starts the program area
            if (!cue_index1.empty() && cue_index1[t] != lba + pregap)
                return which + "the CUEX and DAO chunks place it at different sectors";
            if (lba + pregap < 0)
                return which + "INDEX 01 lies in the lead-in";
            if (lba + pregap + body > int64_t(cd_msf_last_address) - cd_lead_in_sectors)
                return "a disc longer than a table of contents can address";
            place(lba, pregap + body, index0, size, mode.audio);
            disc_.tracks.push_back({lba + pregap, !mode.audio, cue_flags.empty() ? uint8_t(0) : cue_flags[t]});
            disc_.first_sectors.push_back(lba);  // INDEX 00 where the track has a pregap
            disc_.text().tracks[t].isrc = nrg_printable(e, 12);
            lba += pregap + body;
            file_end = end;
        }
        if (!cue_index1.empty() && cue_lead_out != lba)
            return "the CUEX chunk's lead-out is not where the last track's data ends";
        disc_.lead_out = lba;
        return {};
    }

    std::string tao()
    {
        const bool wide = std::strcmp(tao_.id, "ETN2") == 0;
        // An entry a track: the data's offset and length in the file, the mode,
        // the start sector without the gaps and a spare field; 4 bytes each in
        // ETNF (20), the offset, length and spare of 8 in ETN2 (32).
        const uint32_t entry = wide ? 32 : 20;
        if (tao_.size == 0 || tao_.size % entry != 0)
            return std::string(tao_.id) + " chunk of " + std::to_string(tao_.size) + " bytes, not whole track entries";
        const uint32_t tracks = tao_.size / entry;
        if (tracks > 99)
            return std::to_string(tracks) + " tracks (a disc holds 1 to 99)";
        int64_t disc_end = 0;
        uint64_t file_end = 0;
        for (uint32_t t = 0; t < tracks; ++t) {
            const uint8_t* e = tao_.data + t * entry;
            const std::string which = "track " + std::to_string(t + 1) + ": ";
            const uint64_t offset = nrg_be(e, wide ? 8 : 4), bytes = nrg_be(e + (wide ? 8 : 4), wide ? 8 : 4);
            const uint32_t mode_number = uint32_t(nrg_be(e + (wide ? 16 : 8), 4));
            const int64_t start = int64_t(nrg_be(e + (wide ? 20 : 12), 4));
            const nrg_mode mode = nrg_mode_of(mode_number);
            if (!mode.known)
                return which + "a mode (" + std::to_string(mode_number) + ") that no Nero image is known to use";
            const uint32_t size = nrg_tao_block(mode_number);
            if (bytes == 0 || bytes % size != 0)
                return which + "a length of " + std::to_string(bytes) + " bytes, not whole " +
                       std::to_string(size) + "-byte sectors";
            if (offset < file_end || offset > data_end_ || bytes > data_end_ - offset)
                return which + "its data lies outside the image or before the track before it";
            const int64_t lba = start + nrg_tao_gap * int64_t(t), sectors = int64_t(bytes / size);
            if (lba < disc_end)
                return which + "it starts inside the track before it";
            if (lba + sectors > int64_t(cd_msf_last_address) - cd_lead_in_sectors)
                return "a disc longer than a table of contents can address";
            place(lba, sectors, offset, size, mode.audio);
            disc_.tracks.push_back({lba, !mode.audio});
            // The burner's gap before each later track is that track's pregap.
            disc_.first_sectors.push_back(t == 0 ? lba : lba - nrg_tao_gap);
            disc_end = lba + sectors;
            file_end = offset + bytes;
        }
        disc_.lead_out = disc_end;
        return {};
    }

    cd_image_disc& disc_;
    uint64_t data_end_;
    nrg_chunk cue_, dao_, tao_, text_;
    int sessions_ = 0;
};

std::string nrg_open(const char* path, cd_image_disc& disc)
{
    cd_image_file file;
    file.name = path;
    std::string problem = cd_image_file_open(path, cd_image_file_format::binary, &file);
    disc.files.push_back(file);
    if (!problem.empty())
        return problem;
    const uint64_t size = file.data_bytes;
    uint8_t tail[12];
    if (size < sizeof tail || !cd_image_file_read(file, size - sizeof tail, sizeof tail, tail))
        return "damaged NRG image: too short for one";
    uint64_t start = 0, footer = 0;
    if (nrg_is(tail, "NER5")) {
        start = nrg_be(tail + 4, 8);
        footer = 12;
    } else if (nrg_is(tail + 4, "NERO")) {
        start = nrg_be(tail + 8, 4);
        footer = 8;
    } else {
        return "damaged NRG image: no NRG footer (NER5 or NERO) at its end";
    }
    if (start >= size - footer || size - footer - start > nrg_chunks_limit)
        return "damaged NRG image: the footer points outside the file's chunk list";
    std::vector<uint8_t> area(size_t(size - footer - start));  // within nrg_chunks_limit
    if (!cd_image_file_read(file, start, uint32_t(area.size()), area.data()))
        return "cannot read the NRG image's chunk list";
    nrg_reader reader(disc, start);
    if (problem = reader.chunks(area); problem.empty())
        problem = reader.lay_out();
    if (problem.empty())
        problem = cd_image_disc_check(disc);
    if (!problem.empty())
        return "damaged NRG image: " + problem;
    reader.text(path);
    return {};
}

}  // namespace

cd_linux_disc* cd_nrg_disc_open(const char* nrg_path, std::string* error)
{
    auto disc = std::make_unique<cd_image_disc>();
    if (std::string problem = nrg_open(nrg_path, *disc); !problem.empty()) {
        *error = std::string(nrg_path) + ": " + problem;
        return nullptr;
    }
    cd_image_check_codes(*disc, nrg_path);
    if (disc->text().empty())
        disc->text() = {};
    return disc.release();
}
