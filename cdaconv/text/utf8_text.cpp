// Text from outside the program made fit for every output: well-formed
// UTF-8 of the shortest form, with no control character.
#include "cdaconv/text/text.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `at` and its value, or 0
// with `subpart` set to the bytes of its longest ill-formed start (at least
// 1): the bytes one U+FFFD replaces. The ranges of the second byte are
// those that exclude overlong forms, surrogates and values above U+10FFFF.
size_t utf8_sequence(const std::string& s, size_t at, uint32_t& value, size_t& subpart)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at);
    subpart = 1;
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    value = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= s.size())
            return 0;
        const uint8_t b = byte(at + i);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return 0;
        value = value << 6 | (b & 0x3F);
        subpart = i + 1;
    }
    return length;
}

// Code points no text interchanges: U+FDD0..U+FDEF and the last two of
// every plane (libFLAC refuses a comment holding U+FFFE or U+FFFF).
bool noncharacter(uint32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// C0, DEL and C1.
bool control(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The controls that part words: tab, line ends, vertical tab, form feed.
bool spacing_control(uint32_t c)
{
    return c >= 0x09 && c <= 0x0D;
}

}  // namespace

std::string text_clean(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool spaced = false;  // the last control written as a space
    for (size_t at = 0; at < text.size();) {
        uint32_t c = 0;
        size_t subpart = 1;
        const size_t length = utf8_sequence(text, at, c, subpart);
        if (length == 0) {
            out += replacement;
            at += subpart;
            spaced = false;
            continue;
        }
        if (control(c)) {
            if (spacing_control(c) && !spaced)
                out += ' ';
            spaced = spaced || spacing_control(c);
        } else {
            if (noncharacter(c))
                out += replacement;
            else
                out.append(text, at, length);
            spaced = false;
        }
        at += length;
    }
    return out;
}

bool text_is_utf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        uint32_t c = 0;
        size_t subpart = 1;
        const size_t length = utf8_sequence(text, at, c, subpart);
        if (length == 0 || noncharacter(c))
            return false;
        at += length;
    }
    return true;
}
