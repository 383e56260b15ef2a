#include "platform/cd_toc_text.h"

#include <cctype>

namespace {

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
