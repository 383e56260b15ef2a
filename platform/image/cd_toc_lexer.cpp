#include "platform/image/cd_toc_lexer.h"

#include <cctype>
#include <cstdio>

#include "platform/cd_geometry.h"

namespace {

constexpr uint64_t toc_number_limit = uint64_t(1) << 40;
// More than a disc's 255:59:74, little enough that no byte count overflows.
constexpr uint64_t toc_minutes_limit = 9999;

// A byte as a message names it: 'x', or 0x1F for one that does not print.
std::string toc_describe(unsigned char c)
{
    if (std::isprint(c))
        return std::string("'") + char(c) + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", c);
    return hex;
}

}  // namespace

bool cd_toc_lexer::advance()
{
    cd_toc_token t;
    skip_blanks();
    t.line = line_;
    if (at_ >= text_.size()) {
        next_ = t;
        return true;
    }
    const unsigned char c = static_cast<unsigned char>(text_[at_]);
    if (c == '"')
        return read_string(t);
    if (std::isdigit(c))
        return read_number(t);
    if (std::isalpha(c) || c == '_') {
        t.kind = cd_toc_token_kind::word;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            t.text += text_[at_++];
        next_ = t;
        return true;
    }
    ++at_;
    switch (c) {
    case '{': t.kind = cd_toc_token_kind::open; break;
    case '}': t.kind = cd_toc_token_kind::close; break;
    case ':': t.kind = cd_toc_token_kind::colon; break;
    case ',': t.kind = cd_toc_token_kind::comma; break;
    case '#': t.kind = cd_toc_token_kind::hash; break;
    default:
        return fail(c == 0 ? std::string("a NUL byte (a TOC file is text)")
                           : std::string("the character ") + toc_describe(c) + ", which a TOC file does not use");
    }
    next_ = t;
    return true;
}

bool cd_toc_lexer::fail_at(int line, const std::string& what)
{
    error_ = "line " + std::to_string(line) + ": " + what;
    return false;
}

void cd_toc_lexer::skip_blanks()
{
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c == '\n') {
            ++line_;
            ++at_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++at_;
        } else if (text_.compare(at_, 2, "//") == 0) {
            while (at_ < text_.size() && text_[at_] != '\n')
                ++at_;
        } else {
            break;
        }
    }
}

bool cd_toc_lexer::read_string(cd_toc_token& t)
{
    t.kind = cd_toc_token_kind::string;
    for (++at_;; ++at_) {
        if (at_ >= text_.size())
            return fail("a string without its closing quote");
        char c = text_[at_];
        if (c == '"')
            break;
        if (c == '\0')
            return fail("a NUL byte (a TOC file is text)");
        if (c == '\n')
            ++line_;
        if (c == '\\' && at_ + 1 < text_.size()) {
            c = text_[++at_];
            if (c >= '0' && c <= '7') {
                int v = 0;
                for (int n = 0; n < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++n)
                    v = v * 8 + (text_[at_++] - '0');
                --at_;
                c = static_cast<char>(v);
            } else if (c == '\0') {
                return fail("a NUL byte (a TOC file is text)");
            }
        }
        t.text += c;
    }
    ++at_;
    next_ = t;
    return true;
}

bool cd_toc_lexer::digits(uint64_t& value)
{
    value = 0;
    bool any = false;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
        value = value * 10 + uint64_t(text_[at_++] - '0');
        any = true;
        if (value > toc_number_limit)
            return fail("a number too large for a disc");
    }
    return any || fail("a number expected");
}

bool cd_toc_lexer::read_number(cd_toc_token& t)
{
    uint64_t first = 0;
    if (!digits(first))
        return false;
    t.kind = cd_toc_token_kind::number;
    t.value = first;
    // mm:ss:ff, the three parts without blanks between them.
    if (at_ + 1 < text_.size() && text_[at_] == ':' && std::isdigit(static_cast<unsigned char>(text_[at_ + 1]))) {
        const size_t back = at_;
        ++at_;
        uint64_t seconds = 0, frames = 0;
        if (!digits(seconds))
            return false;
        if (at_ + 1 < text_.size() && text_[at_] == ':' &&
            std::isdigit(static_cast<unsigned char>(text_[at_ + 1]))) {
            ++at_;
            if (!digits(frames))
                return false;
            if (seconds >= 60 || frames >= cd_sectors_per_second)
                return fail("a time whose seconds or frames are out of range (mm:ss:ff, ss < 60, ff < 75)");
            if (first > toc_minutes_limit)
                return fail("a time of more than " + std::to_string(toc_minutes_limit) + " minutes");
            t.kind = cd_toc_token_kind::msf;
            t.value = (first * 60 + seconds) * cd_sectors_per_second + frames;
        } else {
            at_ = back;  // "0:1" in a LANGUAGE_MAP: a number, a colon, a number
        }
    }
    next_ = t;
    return true;
}
