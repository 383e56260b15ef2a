#include "platform/image/cd_cue_sheet.h"

#include <cstring>

#include "platform/image/cd_image_text.h"

namespace {

constexpr int cue_track_limit = 99;

// The sheet's text as UTF-8: a UTF-8 byte-order mark dropped, UTF-16 (little-
// or big-endian, by its mark) converted; anything else kept byte for byte.
std::string cue_utf8(const std::string& text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return text.substr(3);
    // UTF-16 without a mark is returned unconverted here; the zero bytes in its ASCII letters then
    // make cd_cue_sheet_parse refuse it.
    const bool little = text.compare(0, 2, "\xFF\xFE") == 0;
    if (!little && text.compare(0, 2, "\xFE\xFF") != 0)
        return text;
    auto unit = [&](size_t at) {
        const unsigned a = static_cast<unsigned char>(text[at]), b = static_cast<unsigned char>(text[at + 1]);
        return little ? a | b << 8 : a << 8 | b;
    };
    std::string out;
    // Starts behind the two-byte mark and takes whole units, so an odd last byte is dropped.
    for (size_t at = 2; at + 1 < text.size(); at += 2) {
        unsigned c = unit(at);
        // A high and a low surrogate join into one character: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600, written below as F0 9F 98 80. The length test comes before the second
        // unit is read.
        if (c >= 0xD800 && c < 0xDC00 && at + 3 < text.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            // The replacement character stands in for this unit alone; the unit after it is read
            // on its own in the next round.
            c = 0xFFFD;  // half of a pair
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool cue_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// The words of one line; a word that opens with a double or a single quote
// runs to the next such quote (or to the line's end), so quoted names keep
// their blanks and an apostrophe inside a word is just a letter.
std::vector<std::string> cue_words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (cue_blank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '"' || line[i] == '\'') {
            const size_t close = line.find(line[i], i + 1);
            const size_t end = close == std::string::npos ? line.size() : close;
            words.push_back(line.substr(i + 1, end - i - 1));
            // With no closing quote, end is the line's length and i lands one past it, which ends
            // the loop. An empty pair of quotes still yields an empty word, so the callers test
            // names for emptiness.
            i = end + 1;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && !cue_blank(line[i]))
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass through unharmed.
std::string cue_upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// A number of one to `digits` decimal digits and nothing else; -1 if not.
int64_t cue_number(const std::string& word, size_t digits)
{
    // The length limit also rules out overflow. With two digits allowed, "7" and "07" both give 7,
    // while "007" gives -1.
    if (word.empty() || word.size() > digits)
        return -1;
    int64_t n = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// mm:ss:ff as a count of sectors; -1 when the word is no such time.
int64_t cue_time(const std::string& word)
{
    const size_t a = word.find(':'), b = a == std::string::npos ? a : word.find(':', a + 1);
    if (b == std::string::npos)
        return -1;
    // 04:02:10 gives (4 * 60 + 2) * 75 + 10 = 18160. A third colon ends up in the last part, where
    // cue_number refuses it.
    const int64_t m = cue_number(word.substr(0, a), 4), s = cue_number(word.substr(a + 1, b - a - 1), 2),
                  f = cue_number(word.substr(b + 1), 2);
    if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74)
        return -1;
    return (m * 60 + s) * 75 + f;
}

// Bytes a sector of track mode `mode` takes in its file; 0 for no mode read.
uint32_t cue_block_bytes(const std::string& mode)
{
    static const struct {
        const char* mode;
        uint32_t bytes;
    } modes[] = {
        {"AUDIO", 2352},      {"MODE1/2048", 2048}, {"MODE1/2352", 2352}, {"MODE2/2048", 2048},
        {"MODE2/2324", 2324}, {"MODE2/2336", 2336}, {"MODE2/2352", 2352}, {"CDI/2336", 2336},
        {"CDI/2352", 2352},
        // EAC's word for a data track whose mode it did not learn: its
        // sectors are not in the rip's files, times count 2352-byte sectors.
        {"MODEX/2XXX", 2352},
    };
    for (const auto& m : modes)
        if (mode == m.mode)
            return m.bytes;
    return 0;
}

// Carries the state that passes from line to line: the sheet filled so far and the current
// session. The sheet is held by reference and must outlive the reader.
class cue_reader {
public:
    explicit cue_reader(cd_cue_sheet& sheet) : sheet_(sheet) {}

    // Handles one line and returns an empty string, or the problem with its line number. `words`
    // must hold at least one word. Commands are matched in upper case, so the sheet may write them
    // in any case.
    std::string line(int number, const std::vector<std::string>& words)
    {
        const std::string command = cue_upper(words[0]);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (command == "FILE") {
            if (words.size() < 2 || words[1].empty())
                return where + "FILE without a name";
            sheet_.files.push_back({words[1], words.size() > 2 ? cue_upper(words[2]) : std::string()});
            return {};
        }
        if (command == "TRACK") {
            // An INDEX records its file as the count of files less one; requiring a FILE here
            // keeps that from becoming -1.
            if (sheet_.files.empty())
                return where + "TRACK before any FILE";
            if (sheet_.tracks.size() == cue_track_limit)
                return where + "more than 99 tracks";
            const int64_t n = words.size() > 1 ? cue_number(words[1], 2) : -1;
            if (n < 1)
                return where + "TRACK without a number from 1 to 99";
            cd_cue_sheet_track track;
            track.number = int(n);
            track.mode = words.size() > 2 ? cue_upper(words[2]) : std::string();
            // Tested before the mode table, which lacks CDG too, so that the sheet gets the more
            // telling message.
            if (track.mode == "CDG")
                return where + "CDG tracks (audio with subcode) are not read";
            track.block_bytes = cue_block_bytes(track.mode);
            if (track.block_bytes == 0)
                return where + "track mode " + (track.mode.empty() ? "missing" : track.mode) +
                       " (AUDIO, MODE1/2048, MODE1/2352, MODE2/2336, MODE2/2352 are read)";
            track.audio = track.mode == "AUDIO";
            track.session = session_;
            sheet_.tracks.push_back(std::move(track));
            return {};
        }
        if (command == "REM" && words.size() > 2 && cue_upper(words[1]) == "SESSION") {
            // Holds for the tracks that follow until the next such line. A value that is no number
            // from 1 to 99 is passed over, since it stands in a remark.
            if (const int64_t n = cue_number(words[2], 2); n >= 1)
                session_ = int(n);
            return {};
        }
        if (take_text(command, words))
            return {};
        const bool index = command == "INDEX", pregap = command == "PREGAP", postgap = command == "POSTGAP";
        if (!index && !pregap && !postgap)
            return {};  // remarks, other programs' commands
        if (sheet_.tracks.empty())
            return where + command + " before any TRACK";
        cd_cue_sheet_track& track = sheet_.tracks.back();
        // The time is the third word of an INDEX and the second of a PREGAP or POSTGAP. A missing
        // one becomes an empty word, which cue_time refuses.
        const std::string& time_word = words.size() > (index ? 2 : 1) ? words[index ? 2 : 1] : std::string();
        const int64_t time = cue_time(time_word);
        if (time < 0)
            return where + command + " without a time mm:ss:ff (seconds below 60, frames below 75)";
        if (pregap) {
            track.pregap = time;
            return {};
        }
        if (postgap) {
            track.postgap = time;
            return {};
        }
        const int64_t n = words.size() > 1 ? cue_number(words[1], 2) : -1;
        if (n < 0)
            return where + "INDEX without a number from 0 to 99";
        // The first index may be 0 or 1, and each later one must exceed the one before. Skipped
        // numbers pass: 01 then 03 is accepted, and so is 00 then 02 here, but that track fails
        // the INDEX 01 check at the end.
        if (track.indexes.empty() ? n > 1 : n <= track.indexes.back().number)
            return where + "INDEX " + words[1] + " out of order (INDEX 00, if any, then 01, 02, ...)";
        // The file is the latest FILE at this line, not the one current at the TRACK, so a track's
        // INDEX 00 and INDEX 01 can lie in different files.
        track.indexes.push_back({int(n), int(sheet_.files.size()) - 1, time});
        return {};
    }

private:
    // CD-Text, ISRC, CATALOG, CDTEXTFILE and FLAGS: true when `command` is
    // one of them. Text the sheet holds in neither UTF-8 nor UTF-16 is taken
    // as Latin-1; a command without its value is left out.
    bool take_text(const std::string& command, const std::vector<std::string>& words)
    {
        // Text before the first TRACK belongs to the disc, later text to the latest track. CATALOG
        // and CDTEXTFILE go to the sheet wherever they stand.
        cd_disc_text_fields& fields = sheet_.tracks.empty() ? sheet_.text : sheet_.tracks.back().text;
        std::string* field = command == "TITLE"        ? &fields.title
                             : command == "PERFORMER"  ? &fields.performer
                             : command == "SONGWRITER" ? &fields.songwriter
                             : command == "COMPOSER"   ? &fields.composer
                             : command == "ARRANGER"   ? &fields.arranger
                             : command == "MESSAGE"    ? &fields.message
                             : command == "CATALOG"    ? &sheet_.catalog
                             : command == "CDTEXTFILE" ? &sheet_.cdtext_file
                             : command == "ISRC" && !sheet_.tracks.empty() ? &sheet_.tracks.back().isrc
                                                                           : nullptr;
        if (command == "FLAGS") {
            // Flags add up over several FLAGS lines, and unknown ones are ignored. Before any
            // TRACK the loop does not run, so back() is not called on an empty list.
            for (size_t i = 1; i < words.size() && !sheet_.tracks.empty(); ++i) {
                const std::string flag = cue_upper(words[i]);
                sheet_.tracks.back().pre_emphasis |= flag == "PRE";
                sheet_.tracks.back().copy_permitted |= flag == "DCP";
                sheet_.tracks.back().four_channel |= flag == "4CH";
            }
            return true;
        }
        // An ISRC before any TRACK has nowhere to go; it is consumed and dropped.
        if (field == nullptr)
            return command == "ISRC";
        // The value is a single word, so a title with blanks needs quotes: TITLE My Song stores
        // "My". The CDTEXTFILE name skips the text conversion and keeps the bytes that cue_utf8
        // gave. A repeated command replaces the earlier value.
        if (words.size() > 1)
            *field = command == "CDTEXTFILE" ? words[1] : cd_image_text_utf8(words[1]);
        return true;
    }

    cd_cue_sheet& sheet_;
    // Tracks belong to session 1 until a REM SESSION line says otherwise.
    int session_ = 1;
};

}  // namespace

// The sheet is emptied first and then filled as lines are read, so after a returned problem it
// holds whatever came before the bad line.
std::string cd_cue_sheet_parse(const std::string& raw, cd_cue_sheet* sheet)
{
    *sheet = {};
    const std::string text = cue_utf8(raw);
    // Must follow the conversion, as UTF-16 text has zero bytes of its own.
    if (text.find('\0') != std::string::npos)
        return "not a cue sheet (binary content)";
    cue_reader reader(*sheet);
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        // Blank lines count too, so that the number in a message matches the line in an editor.
        ++number;
        const std::vector<std::string> words = cue_words(text.substr(at, end - at));
        if (!words.empty())
            if (std::string problem = reader.line(number, words); !problem.empty())
                return problem;
        // CR LF is stepped over as one line end; taken as two, it would add an empty line and
        // throw the numbering off. For a last line without an end, this moves past the text and
        // stops the loop.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (sheet->tracks.empty())
        return "not a cue sheet (no TRACK)";
    for (const cd_cue_sheet_track& track : sheet->tracks) {
        bool has_start = false;
        for (const cd_cue_sheet_index& index : track.indexes)
            has_start = has_start || index.number == 1;
        if (!has_start)
            return "TRACK " + std::to_string(track.number) + " has no INDEX 01";
    }
    return {};
}
