/*
 * Walks a big-endian DTS stream frame by frame, taking each frame's length from its own header,
 * and appends the frame to the output in the chosen word form. The 16-bit forms share one packer
 * and the 14-bit forms another, and both write through the same byte-order helper. No bits carry
 * over between frames, since each packer call starts and finishes its own words.
 */
#include "tools/dts_pack/dts_packing.h"

namespace {

constexpr uint8_t be16_sync[4] = {0x7F, 0xFE, 0x80, 0x01};
constexpr size_t header_bytes = 8;  // through the frame-size field

void put_word(std::vector<uint8_t>& out, uint16_t word, bool big_endian)
{
    const auto hi = static_cast<uint8_t>(word >> 8);
    const auto lo = static_cast<uint8_t>(word & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
}

void pack16(const uint8_t* frame, size_t size, bool big_endian, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < size; i += 2) {
        const uint8_t hi = frame[i];
        // An odd-sized frame gets a zero low byte, which keeps the next frame on a word boundary.
        const uint8_t lo = i + 1 < size ? frame[i + 1] : 0;
        put_word(out, static_cast<uint16_t>(hi << 8 | lo), big_endian);
    }
}

// 14 bits of the frame per word, most significant first; the word's top two
// bits repeat bit 13.
void pack14(const uint8_t* frame, size_t size, bool big_endian, std::vector<uint8_t>& out)
{
    uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](uint32_t v) {
        v &= 0x3FFF;
        if (v & 0x2000)
            v |= 0xC000;
        put_word(out, static_cast<uint16_t>(v), big_endian);
    };
    for (size_t i = 0; i < size; ++i) {
        // At most 13 bits are pending before a byte is added, so 21 are live at most and the
        // 24-bit mask drops only bits already emitted.
        acc = (acc << 8 | frame[i]) & 0xFFFFFF;
        bits += 8;
        if (bits >= 14) {
            bits -= 14;
            // For 7F FE 80 01, the second byte brings bits to 16: 0x7FFE >> 2 emits 0x1FFF and
            // leaves 2 bits. The next word is 0x2800, sign-extended to 0xE800.
            emit(acc >> bits);
        }
    }
    if (bits > 0)
        emit(acc << (14 - bits));
}

}  // namespace

std::optional<dts_packing> dts_packing_from_name(std::string_view name)
{
    if (name == "be16") return dts_packing::be16;
    if (name == "le16") return dts_packing::le16;
    if (name == "be14") return dts_packing::be14;
    if (name == "le14") return dts_packing::le14;
    return std::nullopt;
}

uint32_t dts_be16_frame_length(const uint8_t* frame, size_t size)
{
    if (size < header_bytes)
        return 0;
    for (size_t i = 0; i < 4; ++i)
        if (frame[i] != be16_sync[i])
            return 0;
    // After the sync word: frame type (1 bit), deficit samples (5), CRC flag
    // (1), blocks (7), then the frame size less one (14 bits), bits 46..59.
    const uint32_t bits = static_cast<uint32_t>(frame[5]) << 16 | static_cast<uint32_t>(frame[6]) << 8 |
                          frame[7];
    // The shift drops bits 60..63. Bytes 00 3F F0 give 0x3FF, or 1023, hence a length of 1024.
    return ((bits >> 4) & 0x3FFF) + 1;
}

bool dts_repack(const std::vector<uint8_t>& be16, dts_packing packing, std::vector<uint8_t>& out,
                std::string& error)
{
    out.clear();
    // 14-bit packing grows data by 8/7; this is only an estimate, as padding per frame can exceed
    // it.
    out.reserve(be16.size() + be16.size() / 7 + 2);
    size_t at = 0;
    while (at < be16.size()) {
        const size_t left = be16.size() - at;
        const uint32_t length = dts_be16_frame_length(be16.data() + at, left);
        // Besides a missing header (0), this rejects declared lengths shorter than the header.
        // Output from earlier frames stays in `out` on failure.
        if (length < header_bytes) {
            error = "no DTS frame header (16-bit big-endian) at byte " + std::to_string(at);
            return false;
        }
        // A last frame cut short is packed with the bytes present.
        const size_t size = length < left ? length : left;
        const uint8_t* frame = be16.data() + at;
        switch (packing) {
        case dts_packing::be16: pack16(frame, size, true, out); break;
        case dts_packing::le16: pack16(frame, size, false, out); break;
        case dts_packing::be14: pack14(frame, size, true, out); break;
        case dts_packing::le14: pack14(frame, size, false, out); break;
        }
        at += size;
    }
    return true;
}
