#include "cdaconv/output/flac_frame.h"

#include <array>

namespace {

// CRC-8 of the frame header: polynomial x^8 + x^2 + x + 1, zero start.
constexpr std::array<uint8_t, 256> crc8_table = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned crc = b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1;
        table[b] = static_cast<uint8_t>(crc);
    }
    return table;
}();

// CRC-16 of the whole frame: polynomial x^16 + x^15 + x^2 + 1, zero start,
// most significant bit first. Table k gives the CRC of a byte followed by k
// zero bytes, so eight bytes are taken in one step: a frame is a few
// kilobytes, and every byte of the stream passes here once.
constexpr std::array<std::array<uint16_t, 256>, 8> crc16_tables = [] {
    std::array<std::array<uint16_t, 256>, 8> tables{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned crc = b << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;
        tables[0][b] = static_cast<uint16_t>(crc);
    }
    for (size_t k = 1; k < 8; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            const uint16_t before = tables[k - 1][b];
            tables[k][b] = static_cast<uint16_t>((before << 8) ^ tables[0][before >> 8]);
        }
    return tables;
}();

uint8_t crc8(const uint8_t* bytes, size_t size)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = crc8_table[crc ^ bytes[i]];
    return crc;
}

uint16_t crc16(uint16_t crc, const uint8_t* bytes, size_t size)
{
    const auto& t = crc16_tables;
    for (; size >= 8; bytes += 8, size -= 8)
        crc = static_cast<uint16_t>(t[7][bytes[0] ^ (crc >> 8)] ^ t[6][bytes[1] ^ (crc & 0xFF)] ^ t[5][bytes[2]] ^
                                    t[4][bytes[3]] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^
                                    t[0][bytes[7]]);
    for (; size > 0; ++bytes, --size)
        crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *bytes]);
    return crc;
}

// The length of the UTF-8-like coded number that starts with `lead`, or 0.
size_t coded_number_length(uint8_t lead)
{
    if ((lead & 0x80) == 0)
        return 1;
    for (size_t length = 2; length <= 7; ++length)
        if (static_cast<unsigned>(lead >> (7 - length)) == (0xFFu >> (7 - length) & ~1u))
            return length;
    return 0;
}

// Writes `number` as the header's coded frame number; returns its length.
size_t code_number(uint32_t number, uint8_t* at)
{
    if (number < 0x80) {
        at[0] = static_cast<uint8_t>(number);
        return 1;
    }
    size_t length = 2;
    while (length < 6 && number >= (1u << (5 * length + 1)))
        ++length;
    for (size_t i = length - 1; i > 0; --i) {
        at[i] = static_cast<uint8_t>(0x80 | (number & 0x3F));
        number >>= 6;
    }
    at[0] = static_cast<uint8_t>((0xFF00u >> length) | number);
    return length;
}

}  // namespace

bool flac_frame_renumber(const uint8_t* frame, size_t size, uint32_t number, std::vector<uint8_t>& out)
{
    // Sync code and a fixed block size, block size and rate codes,
    // channels and sample size, the coded number, then the block size and
    // rate where their codes say they follow, the CRC-8.
    if (size < 4 + 1 + 1 + 2 || frame[0] != 0xFF || frame[1] != 0xF8)
        return false;
    const size_t old_length = coded_number_length(frame[4]);
    if (old_length == 0 || old_length > 6)
        return false;
    const unsigned block_code = frame[2] >> 4, rate_code = frame[2] & 0x0F;
    const size_t tail = (block_code == 6 ? 1 : block_code == 7 ? 2 : 0) +
                        (rate_code == 12 ? 1 : rate_code == 13 || rate_code == 14 ? 2 : 0);
    const size_t old_header = 4 + old_length + tail + 1;
    if (size < old_header + 2 || crc8(frame, old_header - 1) != frame[old_header - 1])
        return false;

    uint8_t header[4 + 6 + 4 + 1];
    std::copy(frame, frame + 4, header);
    const size_t length = code_number(number, header + 4);
    std::copy(frame + 4 + old_length, frame + 4 + old_length + tail, header + 4 + length);
    const size_t header_size = 4 + length + tail + 1;
    header[header_size - 1] = crc8(header, header_size - 1);

    const uint8_t* body = frame + old_header;
    const size_t body_size = size - old_header - 2;
    const uint16_t crc = crc16(crc16(0, header, header_size), body, body_size);
    const size_t at = out.size();
    out.resize(at + header_size + body_size + 2);
    std::copy(header, header + header_size, out.data() + at);
    std::copy(body, body + body_size, out.data() + at + header_size);
    out[out.size() - 2] = static_cast<uint8_t>(crc >> 8);
    out[out.size() - 1] = static_cast<uint8_t>(crc);
    return true;
}
