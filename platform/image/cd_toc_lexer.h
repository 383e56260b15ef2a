// The tokens of a cdrdao TOC file's text, one ahead: words, strings (with
// \" and octal escapes), numbers, mm:ss:ff times and the punctuation of its
// blocks. "//" starts a comment to the end of the line (outside strings).
#pragma once

#include <cstdint>
#include <string>

enum class cd_toc_token_kind { end, word, string, number, msf, open, close, colon, comma, hash };

struct cd_toc_token {
    cd_toc_token_kind kind = cd_toc_token_kind::end;
    std::string text;    // a word, or a string's content
    uint64_t value = 0;  // a number; an msf as sectors
    int line = 1;
};

class cd_toc_lexer {
public:
    // `text` outlives the lexer.
    explicit cd_toc_lexer(const std::string& text) : text_(text) {}

    // Reads the next token into next(); false with error() set on text
    // that is no TOC syntax.
    bool advance();

    const cd_toc_token& next() const { return next_; }
    const std::string& error() const { return error_; }
    // Sets error() to "line N: what" and returns false.
    bool fail(const std::string& what) { return fail_at(line_, what); }
    bool fail_at(int line, const std::string& what);

private:
    void skip_blanks();
    bool read_string(cd_toc_token& t);
    bool digits(uint64_t& value);
    bool read_number(cd_toc_token& t);

    const std::string& text_;
    size_t at_ = 0;
    int line_ = 1;
    cd_toc_token next_;
    std::string error_;
};
