// Whether a text has the shape of a cdaconv rip log: its head, the
// sections in their order, each track's fields, and the closing lines. A
// line a disc's text could have smuggled in (a verdict among the titles, a
// second verdict in a track) breaks the shape.
#include "cdaconv/disc/rip_log.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

std::vector<std::string> log_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The labels of a track's fields, as rip_log.cpp writes them.
constexpr std::array<const char*, 13> track_fields = {
    "file:",   "failed:",    "length:", "CRC32:",   "de-emphasis:", "AccurateRip:",         "verdict:",
    "DTS:",    "test CRC32:", "test and copy:", "offset:", "retries:", "suspicious positions:"};

const char* field_of(const std::string& line)
{
    if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ')
        return nullptr;
    for (const char* label : track_fields)
        if (line.compare(2, std::char_traits<char>::length(label), label) == 0)
            return label;
    return nullptr;
}

// The lines of the Tracks section: blocks of a track's name and its
// fields, each field once, the verdict right after the AccurateRip sums.
bool tracks_shape(const std::vector<std::string>& lines, size_t from, size_t to)
{
    bool in_block = false;
    std::set<std::string> seen;
    std::string previous;
    for (size_t i = from; i < to; ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            in_block = false;
            continue;
        }
        if (!in_block) {
            if (line.starts_with(" ") || lines[i - 1] != "")
                return false;
            in_block = true;
            seen.clear();
            previous.clear();
            continue;
        }
        const char* label = field_of(line);
        if (label == nullptr || !seen.insert(label).second)
            return false;
        if (std::string(label) == "verdict:" && previous != "AccurateRip:")
            return false;
        previous = label;
    }
    return true;
}

bool closing_line(const std::string& line)
{
    return line.starts_with("Result: ") || line.starts_with("Verdict: ") || line.starts_with("Inaccurate:") ||
           line.starts_with("  verdict:");
}

// The head: the tool's line, the date, the drive and how it reads, the disc.
bool head_shape(const std::vector<std::string>& lines)
{
    if (lines.size() < 6 || !lines[0].starts_with("cdaconv ") || !lines[0].ends_with(" rip log"))
        return false;
    const char* head[] = {"Date:  ", "Drive: ", "  drive: ", "  AccurateRip: ", "Disc:  "};
    for (size_t i = 0; i < std::size(head); ++i)
        if (!lines[i + 1].starts_with(head[i]))
            return false;
    return true;
}

}  // namespace

bool rip_log_headed(const std::string& text)
{
    return head_shape(log_lines(text.substr(0, 4096)));
}

bool rip_log_shaped(const std::string& text)
{
    const std::vector<std::string> lines = log_lines(text);
    if (!head_shape(lines))
        return false;
    const auto tracks = std::find(lines.begin(), lines.end(), "Tracks");
    const auto warnings = std::find(tracks, lines.end(), "Warnings");
    if (tracks == lines.end() || warnings == lines.end())
        return false;
    const size_t t = size_t(tracks - lines.begin());
    const size_t w = size_t(warnings - lines.begin());
    // Above the tracks: no line that reads as a verdict or a result.
    for (size_t i = 1; i < t; ++i)
        if (closing_line(lines[i]) || lines[i] == "Warnings")
            return false;
    if (!tracks_shape(lines, t + 1, w))
        return false;
    // The warnings, one indented line each, then the closing lines.
    size_t i = w + 1;
    for (; i < lines.size() && lines[i].starts_with("  "); ++i)
        if (closing_line(lines[i]))
            return false;
    if (i + 2 >= lines.size() || !lines[i].empty() || !lines[i + 1].starts_with("Result: ") ||
        !lines[i + 2].starts_with("Verdict: "))
        return false;
    i += 3;
    if (i < lines.size() && lines[i].starts_with("Inaccurate: "))
        ++i;
    return i == lines.size();
}
