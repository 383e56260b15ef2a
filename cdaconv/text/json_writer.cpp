/*
 * Builds JSON by appending to one string, with a single flag rather than a stack deciding where
 * commas go. Every value and every opening bracket first passes through key(), which writes the
 * separator and any name; names and string values are escaped by json_quote(). The caller must
 * pair openings with closings, as nothing here checks the nesting.
 */
#include "cdaconv/text/text.h"

#include <cmath>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at `p` (of `left` bytes), or
// 0 when the byte there begins none: no overlong forms, no surrogates,
// nothing above U+10FFFF.
size_t utf8_sequence(const unsigned char* p, size_t left)
{
    const unsigned char b = p[0];
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // After E0 a second byte below A0 would be an overlong form of a code under U+0800; after
        // ED one above 9F would be a surrogate.
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (left < n || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return n;
}

}  // namespace

// A byte that is not part of well-formed UTF-8 (a path in another encoding)
// becomes U+FFFD, so the text is always valid JSON.
std::string json_quote(const std::string& text)
{
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const unsigned char u = bytes[i];
        const size_t n = utf8_sequence(bytes + i, text.size() - i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (u == '"' || u == '\\') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out + "\"";
}

void json_writer::key(const char* name)
{
    if (!first_)
        text_ += ", ";
    first_ = false;
    // A null name writes the comma alone, as array elements and the outermost object need.
    if (name != nullptr)
        text_ += json_quote(name) + ": ";
}

json_writer& json_writer::begin_object(const char* name)
{
    key(name);
    text_ += "{";
    first_ = true;
    return *this;
}

json_writer& json_writer::end_object()
{
    text_ += "}";
    // The closed object is itself an entry of whatever encloses it, so the next entry there needs
    // a comma, even when the object was empty.
    first_ = false;
    return *this;
}

json_writer& json_writer::begin_array(const char* name)
{
    key(name);
    text_ += "[";
    first_ = true;
    return *this;
}

json_writer& json_writer::end_array()
{
    text_ += "]";
    first_ = false;
    return *this;
}

json_writer& json_writer::member(const char* name, const std::string& value)
{
    key(name);
    text_ += json_quote(value);
    return *this;
}

json_writer& json_writer::member(const char* name, int64_t value)
{
    key(name);
    text_ += std::to_string(value);
    return *this;
}

json_writer& json_writer::member(const char* name, double value)
{
    key(name);
    // JSON has no form for NaN or the infinities.
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%.6f", value);
    text_ += number;
    return *this;
}

json_writer& json_writer::member(const char* name, bool value)
{
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

json_writer& json_writer::null_member(const char* name)
{
    key(name);
    text_ += "null";
    return *this;
}
