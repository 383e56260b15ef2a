#include "platform/image/cd_cue_text.h"

#include <algorithm>

namespace {

// libcue copies each token into a 1024-byte buffer and writes its end mark
// one past it when the token fills it.
constexpr size_t cue_token_limit = 1000;
constexpr int cue_track_limit = 99;

bool cue_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The longest token libcue's lexer can form: a line without a newline, or a
// quoted string from its opening quote to the first quote of its kind not
// escaped by a backslash (the rule lets one continue past "\"").
size_t cue_longest_token(const std::string& text)
{
    size_t longest = 0, line = 0;
    for (char c : text) {
        line = c == '\n' ? 0 : line + 1;
        longest = std::max(longest, line);
    }
    // From the end: the next quote of each kind that no backslash escapes.
    size_t next_double = text.size(), next_single = text.size();
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c != '"' && c != '\'')
            continue;
        const size_t end = c == '"' ? next_double : next_single;
        longest = std::max(longest, end - i + 1);
        if (i == 0 || text[i - 1] != '\\')
            (c == '"' ? next_double : next_single) = i;
    }
    return longest;
}

int cue_track_keywords(const std::string& text)
{
    int count = 0;
    for (size_t at = text.find("TRACK"); at != std::string::npos; at = text.find("TRACK", at + 5))
        ++count;
    return count;
}

}  // namespace

std::string cd_cue_text_prepare(std::string& text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    if (text.find('\0') != std::string::npos)
        return "not a cue sheet (binary content)";
    if (cue_longest_token(text) > cue_token_limit)
        return "a line or name of more than " + std::to_string(cue_token_limit) + " characters";
    // libcue loses its record of a sheet whose parse fails, as every sheet
    // without a track does.
    const int tracks = cue_track_keywords(text);
    if (tracks == 0)
        return "not a cue sheet (no TRACK)";
    if (tracks > cue_track_limit)
        return "more than 99 tracks";
    return {};
}

std::vector<cd_cue_file_type> cd_cue_text_files(const std::string& text)
{
    std::vector<cd_cue_file_type> files;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        size_t i = at;
        while (i < end && cue_blank(text[i]))
            ++i;
        if (text.compare(i, 4, "FILE") == 0 && i + 4 < end && cue_blank(text[i + 4])) {
            i += 4;
            while (i < end && cue_blank(text[i]))
                ++i;
            cd_cue_file_type file;
            if (i < end && (text[i] == '"' || text[i] == '\'')) {
                const size_t close = text.find(text[i], i + 1);
                const size_t stop = close == std::string::npos || close > end ? end : close;
                file.name = text.substr(i + 1, stop - i - 1);
                i = stop + 1;
            } else {
                const size_t start = i;
                while (i < end && !cue_blank(text[i]))
                    ++i;
                file.name = text.substr(start, i - start);
            }
            while (i < end && cue_blank(text[i]))
                ++i;
            const size_t start = i;
            while (i < end && !cue_blank(text[i]))
                ++i;
            file.type = text.substr(start, i - start);
            files.push_back(std::move(file));
        }
        at = end + 1;
    }
    return files;
}

int cd_cue_text_first_track(const std::string& text)
{
    for (size_t at = text.find("TRACK"); at != std::string::npos; at = text.find("TRACK", at + 5)) {
        size_t i = at + 5;
        if (i >= text.size() || !cue_blank(text[i]) || (at > 0 && !cue_blank(text[at - 1]) && text[at - 1] != '\n'))
            continue;
        while (i < text.size() && cue_blank(text[i]))
            ++i;
        int number = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && number < 100; ++i)
            number = number * 10 + (text[i] - '0');
        return number >= 1 && number <= 99 ? number : 1;
    }
    return 1;
}

bool cd_cue_file_format(const std::string& type, cd_image_file_format* format)
{
    if (type == "BINARY")
        *format = cd_image_file_format::binary;
    else if (type == "MOTOROLA")
        *format = cd_image_file_format::motorola;
    else if (type == "WAVE")
        *format = cd_image_file_format::wave;
    else
        return false;
    return true;
}
