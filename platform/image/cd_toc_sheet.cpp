#include "platform/image/cd_toc_sheet.h"

#include "platform/cd_toc.h"
#include "platform/image/cd_image_text.h"
#include "platform/image/cd_toc_lexer.h"

namespace {

using tok = cd_toc_token_kind;
using token = cd_toc_token;

// What a track's mode word stands for: whether it is audio, and the bytes each sector takes in the
// data. The block size turns times into byte lengths, so it must be set in the track before its
// body is parsed.
struct toc_mode {
    const char* name;
    bool audio;
    uint32_t block;
    bool raw;
};

constexpr toc_mode toc_modes[] = {
    {"AUDIO", true, 2352, true},          {"MODE0", false, 2336, false},
    {"MODE1", false, 2048, false},        {"MODE1_RAW", false, 2352, true},
    {"MODE2", false, 2336, false},        {"MODE2_FORM1", false, 2048, false},
    {"MODE2_FORM2", false, 2324, false},  {"MODE2_FORM_MIX", false, 2336, false},
    {"MODE2_RAW", false, 2352, true},
};

class toc_parser {
public:
    explicit toc_parser(const std::string& text) : lex_(text) {}

    std::string parse(cd_toc_sheet& sheet)
    {
        // Fetches the first token; until then next() holds the default one, which looks like the
        // end of the file.
        if (!lex_.advance())
            return lex_.error();
        if (!globals(sheet) || !tracks(sheet))
            return lex_.error();
        // An empty text, or one with nothing but global statements, parses without error and is
        // caught here.
        if (sheet.tracks.empty())
            return "no TRACK: not a TOC file";
        return {};
    }

private:
    const token& next() const { return lex_.next(); }
    // The kind is compared too, so a quoted "TRACK" is not taken for the keyword.
    bool at_word(const char* w) const { return next().kind == tok::word && next().text == w; }
    bool fail(const std::string& what) { return lex_.fail(what); }
    bool expect(tok kind, const char* what)
    {
        if (next().kind != kind)
            return fail(std::string(what) + " expected" + found());
        return lex_.advance();
    }
    // Ends the message of an "expected" error with what stands there instead. Words are quoted as
    // written, other tokens by their kind.
    std::string found() const
    {
        switch (next().kind) {
        case tok::end: return " at the end of the file";
        case tok::word: return ", found " + next().text;
        case tok::string: return ", found a string";
        case tok::number: case tok::msf: return ", found a number";
        case tok::open: return ", found a '{'";
        case tok::close: return ", found a '}'";
        case tok::colon: return ", found a ':'";
        case tok::comma: return ", found a ','";
        case tok::hash: return ", found a '#'";
        }
        return {};
    }
    bool take_string(std::string& out, const char* what)
    {
        if (next().kind != tok::string)
            return fail(std::string(what) + " expected" + found());
        // Copied before advance replaces the token.
        out = next().text;
        return lex_.advance();
    }
    // Takes a time and refuses a plain number, since a count would leave its unit open.
    bool take_msf(uint64_t& sectors, const char* what)
    {
        if (next().kind != tok::msf)
            return fail(std::string(what) + " expected as mm:ss:ff" + found());
        sectors = next().value;
        return lex_.advance();
    }

    bool globals(cd_toc_sheet& sheet)
    {
        for (;;) {
            if (at_word("CD_DA") || at_word("CD_ROM") || at_word("CD_ROM_XA") || at_word("CD_I")) {
                if (!lex_.advance())
                    return false;
            } else if (at_word("CATALOG")) {
                if (!lex_.advance() || !take_string(sheet.catalog, "the catalog number"))
                    return false;
            } else if (at_word("CD_TEXT")) {
                if (!lex_.advance() || !cd_text(sheet.text, true))
                    return false;
            } else {
                return true;
            }
        }
    }

    // CD_TEXT { [LANGUAGE_MAP { n : code ... }] LANGUAGE n { KEY "text" | KEY { bytes } ... } ... }
    // Of the languages, block 0 is kept.
    bool cd_text(cd_disc_text_fields& fields, bool disc)
    {
        if (!expect(tok::open, "'{' after CD_TEXT"))
            return false;
        // Accepted for the disc alone. In a track's CD_TEXT the word matches nothing below and
        // fails at the closing brace.
        if (disc && at_word("LANGUAGE_MAP")) {
            if (!lex_.advance() || !expect(tok::open, "'{' after LANGUAGE_MAP"))
                return false;
            // Entries look like 0 : EN or 0 : 9, with an optional comma after each. The languages
            // are checked for form and not stored.
            while (next().kind == tok::number) {
                if (!lex_.advance() || !expect(tok::colon, "':' in LANGUAGE_MAP"))
                    return false;
                if (next().kind != tok::word && next().kind != tok::number)
                    return fail("a language code expected in LANGUAGE_MAP" + found());
                if (!lex_.advance())
                    return false;
                if (next().kind == tok::comma && !lex_.advance())
                    return false;
            }
            if (!expect(tok::close, "'}' closing LANGUAGE_MAP"))
                return false;
        }
        while (at_word("LANGUAGE")) {
            if (!lex_.advance())
                return false;
            if (next().kind != tok::number || next().value > 7)
                return fail("a language block number 0 to 7 expected" + found());
            // Blocks 1 to 7 go through the same parsing and their text is dropped, so a syntax
            // error in them still refuses the sheet.
            const bool kept = next().value == 0;
            if (!lex_.advance() || !expect(tok::open, "'{' after LANGUAGE n"))
                return false;
            while (next().kind == tok::word) {
                // A copy, because next() is about to move on to the item's value.
                const std::string key = next().text;
                if (!lex_.advance())
                    return false;
                if (next().kind == tok::string) {
                    if (kept)
                        keep(fields, key, cd_image_text_utf8(next().text));
                    if (!lex_.advance())
                        return false;
                } else if (next().kind == tok::open) {
                    if (!lex_.advance())
                        return false;
                    // Items given as bytes are stepped over, in every language block.
                    while (next().kind == tok::number || next().kind == tok::comma)
                        if (!lex_.advance())
                            return false;
                    if (!expect(tok::close, "'}' closing the bytes of CD-Text item"))
                        return false;
                } else {
                    return fail("the text of " + key + " expected" + found());
                }
            }
            if (!expect(tok::close, "'}' closing LANGUAGE"))
                return false;
        }
        return expect(tok::close, "'}' closing CD_TEXT");
    }

    // Stores the six text items that cd_disc_text_fields has a place for here. Any other key is
    // passed over without an error.
    static void keep(cd_disc_text_fields& f, const std::string& key, const std::string& value)
    {
        if (key == "TITLE") f.title = value;
        else if (key == "PERFORMER") f.performer = value;
        else if (key == "SONGWRITER") f.songwriter = value;
        else if (key == "COMPOSER") f.composer = value;
        else if (key == "ARRANGER") f.arranger = value;
        else if (key == "MESSAGE") f.message = value;
    }

    bool tracks(cd_toc_sheet& sheet)
    {
        while (next().kind != tok::end) {
            if (!at_word("TRACK"))
                return fail(next().kind == tok::word ? next().text + " is not a statement of a TOC file here"
                                                     : "TRACK expected" + found());
            // Tested before the track is parsed: with 99 stored, the word at hand starts the
            // 100th.
            if (sheet.tracks.size() == 99)
                return fail("a 100th TRACK (a disc holds 99)");
            cd_toc_sheet_track track;
            track.line = next().line;
            if (!lex_.advance())
                return false;
            const toc_mode* mode = nullptr;
            for (const toc_mode& m : toc_modes)
                if (next().kind == tok::word && next().text == m.name)
                    mode = &m;
            // Uses the line of TRACK, because the token found in place of the mode may stand on a
            // later one.
            if (mode == nullptr)
                return lex_.fail_at(track.line, "TRACK without its mode (AUDIO, MODE1, ...)" + found());
            track.audio = mode->audio;
            track.block = mode->block;
            track.raw = mode->raw;
            if (!lex_.advance())
                return false;
            if (at_word("RW") || at_word("RW_RAW"))
                return fail("TRACK with sub-channel data (" + next().text + ") is not read");
            // The body needs the mode's block size and audio flag, both set above. The track joins
            // the sheet once its body has parsed whole.
            if (!track_body(sheet, track))
                return false;
            sheet.tracks.push_back(std::move(track));
        }
        return true;
    }

    // A length: mm:ss:ff, or a count of samples (audio) or bytes (data files).
    bool length(const cd_toc_sheet_track& track, bool bytes_count, uint64_t& out)
    {
        // In an AUDIO track 00:00:01 is 1 * 2352 bytes, and so is a count of 588, as each sample
        // pair takes 4 bytes. A count is taken as bytes when bytes_count is set; a time is in
        // sectors either way.
        if (next().kind == tok::msf)
            out = next().value * track.block;
        else if (next().kind == tok::number)
            out = bytes_count ? next().value : next().value * 4;
        else
            return fail("a length expected" + found());
        return lex_.advance();
    }
    bool at_length() const { return next().kind == tok::msf || next().kind == tok::number; }

    bool track_body(cd_toc_sheet& sheet, cd_toc_sheet_track& track)
    {
        (void)sheet;
        bool started = false;
        for (;;) {
            const int line = next().line;
            if (next().kind != tok::word || at_word("TRACK"))
                return next().kind == tok::end || at_word("TRACK") || fail("a statement expected" + found());
            const std::string word = next().text;
            if (!lex_.advance())
                return false;
            if (word == "NO") {
                if (!at_word("COPY") && !at_word("PRE_EMPHASIS"))
                    return fail("COPY or PRE_EMPHASIS expected after NO" + found());
                track.flags &= uint8_t(~(at_word("COPY") ? cd_toc_control_copy_permitted : cd_toc_control_pre_emphasis));
                if (!lex_.advance())
                    return false;
            } else if (word == "COPY") {
                track.flags |= cd_toc_control_copy_permitted;
            } else if (word == "PRE_EMPHASIS") {
                track.flags |= cd_toc_control_pre_emphasis;
            } else if (word == "FOUR_CHANNEL_AUDIO") {
                track.flags |= cd_toc_control_four_channel;
            } else if (word == "TWO_CHANNEL_AUDIO") {
                track.flags &= uint8_t(~cd_toc_control_four_channel);
            } else if (word == "ISRC") {
                if (!take_string(track.isrc, "the ISRC"))
                    return false;
            } else if (word == "CD_TEXT") {
                if (!cd_text(track.text, false))
                    return false;
            } else if (word == "PREGAP" || word == "START") {
                if (started)
                    return fail("a second START or PREGAP in the track");
                started = true;
                cd_toc_piece p;
                p.line = line;
                uint64_t sectors = 0;
                if (word == "PREGAP") {
                    if (!take_msf(sectors, "the pregap's length"))
                        return false;
                    p.length = int64_t(sectors * track.block);
                    track.pieces.push_back(p);
                    p.length = -1;
                } else if (next().kind == tok::msf) {
                    if (!take_msf(sectors, "START's position"))
                        return false;
                    p.length = int64_t(sectors * track.block);
                }
                p.what = cd_toc_piece::kind::start;
                track.pieces.push_back(p);
            } else if (word == "SILENCE" || word == "ZERO") {
                if (word == "ZERO") {
                    // ZERO [data mode] [sub-channel mode] length
                    while (next().kind == tok::word && (next().text.rfind("MODE", 0) == 0 || at_word("AUDIO") ||
                                                        at_word("RW") || at_word("RW_RAW")))
                        if (!lex_.advance())
                            return false;
                }
                cd_toc_piece p;
                p.line = line;
                uint64_t bytes = 0;
                if (!length(track, false, bytes))
                    return false;
                p.length = int64_t(bytes);
                track.pieces.push_back(p);
            } else if (word == "FILE" || word == "AUDIOFILE" || word == "DATAFILE") {
                if (!file_piece(track, word == "DATAFILE", line))
                    return false;
            } else if (word == "INDEX") {
                uint64_t sectors = 0;
                if (!take_msf(sectors, "the index's position"))
                    return false;
                if (sectors == 0 || (!track.indexes.empty() && sectors <= track.indexes.back()))
                    return fail("INDEX at or before the START or the INDEX before it (indexes rise from the START)");
                if (track.indexes.size() == 98)
                    return fail("more than 99 indexes in a track");
                track.indexes.push_back(sectors);
            } else if (word == "FIFO") {
                return fail("FIFO (data from a program) is not read from an image");
            } else {
                return fail(word + " is not a statement of a TOC track");
            }
        }
    }

    // Parses what follows the keyword: a name, then optionally SWAP, then optionally '#' and a
    // byte offset, then the lengths. The order is fixed. The piece is added to the track after all
    // of it has been read.
    bool file_piece(cd_toc_sheet_track& track, bool data_file, int line)
    {
        cd_toc_piece p;
        p.what = cd_toc_piece::kind::file;
        p.line = line;
        if (!take_string(p.name, "the file's name"))
            return false;
        if (p.name.empty())
            return fail("a FILE of an empty name");
        if (track.audio && data_file)
            return fail("DATAFILE in an AUDIO track (FILE or AUDIOFILE holds audio)");
        if (at_word("SWAP")) {
            p.swap = true;
            if (!lex_.advance())
                return false;
        }
        if (next().kind == tok::hash) {
            if (!lex_.advance())
                return false;
            if (next().kind != tok::number)
                return fail("a byte offset expected after '#'" + found());
            p.offset = next().value;
            if (!lex_.advance())
                return false;
        }
        // FILE and AUDIOFILE must give a start, and a length may follow. DATAFILE has no start, so
        // its single value is a length, counted in bytes if it is a plain number.
        if (!data_file) {
            if (!at_length())
                return fail("the start in the file expected" + found());
            if (!length(track, false, p.start))
                return false;
        }
        // FILE "a.wav" 0 00:10:00 in an AUDIO track has start 0 and length 750 * 2352 = 1764000
        // bytes. With no length written, the field keeps its default.
        if (at_length()) {
            uint64_t bytes = 0;
            if (!length(track, data_file, bytes))
                return false;
            p.length = int64_t(bytes);
        }
        track.pieces.push_back(p);
        return true;
    }

    cd_toc_lexer lex_;
};

}  // namespace

std::string cd_toc_sheet_parse(const std::string& text, cd_toc_sheet* sheet)
{
    // Filled apart from the caller's sheet and moved over on success, so a failed parse leaves
    // *sheet as it was.
    cd_toc_sheet parsed;
    std::string problem = toc_parser(text).parse(parsed);
    if (problem.empty())
        *sheet = std::move(parsed);
    return problem;
}
