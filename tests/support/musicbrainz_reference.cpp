#include "tests/support/musicbrainz_reference.h"

#include <cstdio>

namespace {

std::string base64(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t left = bytes.size() - at;
        uint32_t group = uint32_t(bytes[at]) << 16;
        if (left > 1)
            group |= uint32_t(bytes[at + 1]) << 8;
        if (left > 2)
            group |= bytes[at + 2];
        for (size_t i = 0; i < 4; ++i)
            text.push_back(i <= left ? digits[group >> (18 - 6 * i) & 63] : '=');
    }
    return text;
}

}  // namespace

std::string musicbrainz_reference_id(int first, const std::vector<int32_t>& offsets)
{
    const int last = first + int(offsets.size()) - 2;
    char text[2 * 2 + 100 * 8 + 1];
    std::snprintf(text, 5, "%02X%02X", unsigned(first), unsigned(last));
    for (int i = 0; i < 100; ++i) {
        int32_t offset = 0;
        if (i == 0)
            offset = offsets[0];
        else if (i >= first && i <= last)
            offset = offsets[size_t(i - first + 1)];
        std::snprintf(text + 4 + 8 * i, 9, "%08X", unsigned(offset));
    }
    std::string id = base64(sha1_reference(text));
    for (char& c : id)
        c = c == '+' ? '.' : c == '/' ? '_' : c == '=' ? '-' : c;
    return id;
}
