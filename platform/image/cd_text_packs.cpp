#include "platform/image/cd_text_packs.h"
#include "platform/image/cd_image_text.h"

#include <vector>

namespace {

constexpr size_t pack_bytes = 18;
constexpr size_t pack_text = 12;
constexpr uint8_t pack_size_info = 0x8F;
constexpr uint8_t pack_codes = 0x8E;  // UPC/EAN for the disc, ISRC for a track

std::string* pack_field(cd_disc_text_fields& f, uint8_t type)
{
    switch (type) {
    case 0x80: return &f.title;
    case 0x81: return &f.performer;
    case 0x82: return &f.songwriter;
    case 0x83: return &f.composer;
    case 0x84: return &f.arranger;
    case 0x85: return &f.message;
    default: return nullptr;
    }
}

// Gathers the packs of block 0, in order, into `block`; what is wrong with
// the packs when they are not CD-Text.
std::string packs_of_block0(const uint8_t* packs, size_t bytes, std::vector<const uint8_t*>& block)
{
    if (bytes == 0 || bytes % pack_bytes != 0)
        return "a length of " + std::to_string(bytes) + " bytes, not whole 18-byte packs";
    for (size_t at = 0; at < bytes; at += pack_bytes) {
        const uint8_t* p = packs + at;
        if (p[0] < 0x80 || p[0] > 0x8F)
            return "a pack of type " + std::to_string(p[0]) + ", which CD-Text does not have";
        if (((p[3] >> 4) & 7) == 0)
            block.push_back(p);
    }
    return {};
}

// Why block 0 cannot be read: its packs out of sequence, its size
// information missing, or its text in a character code this reader lacks.
std::string block_refusal(const std::vector<const uint8_t*>& block)
{
    std::vector<const uint8_t*> size_info;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i][2] != i % 256)
            return "packs out of sequence";
        if (block[i][0] == pack_size_info)
            size_info.push_back(block[i]);
    }
    if (size_info.size() != 3)
        return "packs without their size information";
    const uint8_t code = size_info[0][4];
    if (code != 0x00 && code != 0x01)
        return "text in a character code other than ISO 8859-1 or ASCII";
    for (const uint8_t* p : block)
        if (p[3] & 0x80)
            return "text in double-byte characters";
    return {};
}

// The items of one pack type, the disc's first (track 0) and then each
// track's, set into `read`.
void read_pack_type(const std::vector<const uint8_t*>& block, uint8_t type, cd_disc_text& read)
{
    std::string stream;
    int track = -1;
    for (const uint8_t* p : block) {
        if (p[0] != type)
            continue;
        if (track < 0)
            track = p[1] & 0x7F;
        stream.append(reinterpret_cast<const char*>(p + 4), pack_text);
    }
    std::string previous;
    for (size_t at = 0; track >= 0 && at < stream.size(); ++track) {
        size_t end = stream.find('\0', at);
        if (end == std::string::npos)
            return;  // padding of the last pack, or text cut short
        std::string item = stream.substr(at, end - at);
        at = end + 1;
        if (item == "\t")
            item = previous;
        previous = item;
        if (track > 0 && size_t(track) > read.tracks.size())
            return;
        const std::string value = cd_image_text_utf8(item);
        if (type == pack_codes) {
            (track == 0 ? read.catalog : read.tracks[size_t(track) - 1].isrc) = value;
        } else if (std::string* field = pack_field(track == 0 ? read.text : read.tracks[size_t(track) - 1].text,
                                                   type)) {
            *field = value;
        }
    }
}

}  // namespace

std::string cd_text_packs_read(const uint8_t* packs, size_t bytes, cd_disc_text* text)
{
    std::vector<const uint8_t*> block;  // the packs of block 0, in order
    if (std::string problem = packs_of_block0(packs, bytes, block); !problem.empty())
        return problem;
    if (std::string problem = block_refusal(block); !problem.empty())
        return problem;
    cd_disc_text read = *text;
    for (uint8_t type = 0x80; type <= pack_codes; ++type)
        read_pack_type(block, type, read);
    *text = std::move(read);
    return {};
}
