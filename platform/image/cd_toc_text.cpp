#include "platform/image/cd_toc_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr size_t toc_file_limit = 1 << 20;
// libcdio's cdrdao parser reads with fgets into a 512-byte buffer.
constexpr size_t toc_parser_line = 511;

bool toc_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next token of a TOC file: a quoted string (its content), a word, or
// one character; comments ("//" to the end of the line) are skipped.
bool toc_next(const std::string& text, size_t& at, std::string& token, bool& quoted)
{
    for (;;) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (text.compare(at, 2, "//") != 0)
            break;
        at = text.find('\n', at);
        if (at == std::string::npos)
            at = text.size();
    }
    if (at >= text.size())
        return false;
    token.clear();
    quoted = text[at] == '"';
    if (quoted) {
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size())
                ++at;
            token += text[at];
        }
        if (at < text.size())
            ++at;  // the closing quote
        return true;
    }
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '"')
        token += text[at++];
    return true;
}

}  // namespace

cd_toc_text cd_toc_text_scan(const std::string& text)
{
    cd_toc_text toc;
    size_t at = 0;
    std::string token, previous;
    bool quoted = false;
    while (toc_next(text, at, token, quoted)) {
        if (quoted && (previous == "FILE" || previous == "AUDIOFILE" || previous == "DATAFILE"))
            toc.files.push_back(token);
        if (!quoted && token == "SWAP")
            toc.swap = true;
        previous = quoted ? std::string() : token;
    }
    return toc;
}

std::string cd_toc_text_refusal(const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        return "not a TOC file (binary content)";
    if (text.size() > toc_file_limit)
        return "a TOC file of more than 1 MiB";
    int line = 1;
    for (size_t at = 0; at < text.size();) {
        // One line as the parser reads it: up to its newline, at most
        // toc_parser_line bytes, cut at "//" (a comment, even in quotes).
        const size_t newline = std::min(text.find('\n', at), text.size());
        const bool whole = newline - at < toc_parser_line;
        const size_t end = whole ? newline + 1 : at + toc_parser_line;
        const std::string_view chunk = std::string_view(text).substr(at, end - at);
        const size_t stop = at + std::min(chunk.find("//"), chunk.size());
        size_t i = at;
        while (i < stop && toc_blank(text[i]))
            ++i;
        if (stop - i >= 5 && text.compare(i, 5, "TRACK") == 0 && (i + 5 == stop || toc_blank(text[i + 5]))) {
            size_t mode = i + 5;
            while (mode < stop && toc_blank(text[mode]))
                ++mode;
            if (mode == stop)
                return at > 0 && text[at - 1] != '\n'
                           ? "line " + std::to_string(line) + " is longer than the " +
                                 std::to_string(toc_parser_line) + " characters libcdio reads of a line"
                           : "TRACK without a mode (AUDIO, MODE1, ...) on line " + std::to_string(line);
        }
        if (whole)
            ++line;
        at = end;
    }
    return {};
}
