// Names on Linux: the limit counts bytes, and case is folded with the C
// library's Unicode tables (the built-in C.UTF-8 locale), so that names on a
// folder that ignores case (a FAT stick, an SMB share) stay apart too.
#include "cdaconv/os/os.h"

#include <locale.h>
#include <wctype.h>

size_t os_name_length(std::string_view name)
{
    return name.size();
}

namespace {

// The code point at `at` of `text`, moving `at` past it; a byte that starts
// no well-formed sequence is itself (it is compared as it is).
char32_t next_code_point(const std::string& text, size_t& at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const size_t length = lead < 0x80          ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return length == 1 ? lead : 0xDC00 + lead;  // a lone byte: kept apart from every letter
    }
    char32_t cp = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0xDC00 + lead;
        }
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return cp;
}

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string os_name_folded(const std::string& name)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out;
    for (size_t at = 0; at < name.size();) {
        char32_t cp = next_code_point(name, at);
        if (utf8 != static_cast<locale_t>(0))
            cp = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
        else if (cp >= 'a' && cp <= 'z')
            cp -= 'a' - 'A';
        append_utf8(out, cp);
    }
    return out;
}
