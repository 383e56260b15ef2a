#include "cdaconv/disc/rip_cue_sheet.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/os/os.h"
#include "cdaconv/output/output.h"
#include "cdaconv/text/text.h"

namespace {

// "mm:ss:ff" of a count of sectors.
std::string cue_time(int32_t sectors)
{
    return text_msf(sectors, ':');
}

std::string cue_two_digits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A sheet's quoted string: it has no escape, so a double quote becomes a
// single one and line ends become blanks.
std::string cue_quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? '\'' : (c == '\n' || c == '\r') ? ' ' : c;
    return out + "\"";
}

void cue_text_lines(std::string& sheet, const char* indent, const std::string& title, const std::string& performer,
                    const std::string& songwriter)
{
    if (!title.empty())
        sheet += std::string(indent) + "TITLE " + cue_quoted(title) + "\n";
    if (!performer.empty())
        sheet += std::string(indent) + "PERFORMER " + cue_quoted(performer) + "\n";
    if (!songwriter.empty())
        sheet += std::string(indent) + "SONGWRITER " + cue_quoted(songwriter) + "\n";
}

const rip_cue_file* cue_file_of(const std::vector<rip_cue_file>& files, int number)
{
    for (const rip_cue_file& f : files)
        if (f.number == number)
            return &f;
    return nullptr;
}

// The sheet's lines about the whole disc: its ids, the tool, the catalog
// number and text, and the data tracks left out.
std::string cue_disc_head(const disc_layout& disc)
{
    const disc_ids ids = disc_ids_of(disc);
    // The freedb id in upper case, as every ripper writes it in a sheet.
    std::string freedb = disc_freedb_id(ids);
    for (char& c : freedb)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    std::string sheet = "REM DISCID " + freedb + "\n";
    sheet += "REM ACCURATERIPID " + disc_accuraterip_id(ids) + "\n";
    if (!ids.musicbrainz.empty())
        sheet += "REM MUSICBRAINZ_DISCID " + ids.musicbrainz + "\n";
    sheet += "REM COMMENT \"cdaconv " CDACONV_VERSION "\"\n";
    if (!disc.catalog.empty())
        sheet += "CATALOG " + disc.catalog + "\n";
    cue_text_lines(sheet, "", disc.title, disc.performer, disc.songwriter);
    for (const disc_track& t : disc.tracks)
        if (t.data)
            sheet += "REM DATA TRACK " + cue_two_digits(t.number) + " left out (" + std::to_string(t.length) +
                     " sectors from sector " + std::to_string(t.start) + ")\n";
    return sheet;
}

// A track's TRACK line with its flags, ISRC and text; a track written
// de-emphasised into `file` is flagged PRE no more.
std::string cue_track_head(const disc_track& t, const rip_cue_file& file)
{
    std::string head = "  TRACK " + cue_two_digits(t.number) + " AUDIO\n";
    std::string flags;
    if (t.copy_permitted)
        flags += " DCP";
    if (t.pre_emphasis && !file.deemphasised)
        flags += " PRE";
    if (t.four_channel)
        flags += " 4CH";
    if (!flags.empty())
        head += "    FLAGS" + flags + "\n";
    if (!t.isrc.empty())
        head += "    ISRC " + t.isrc + "\n";
    cue_text_lines(head, "    ", t.title, t.performer, t.songwriter);
    return head;
}

}  // namespace

std::string rip_cue_sheet_text(const disc_layout& disc, const std::vector<rip_cue_file>& files)
{
    std::string sheet = cue_disc_head(disc);
    const rip_cue_file* hidden = cue_file_of(files, 0);
    const disc_track* previous = nullptr;  // the audio track whose file runs
    for (const disc_track& t : disc.tracks) {
        const rip_cue_file* file = cue_file_of(files, t.number);
        if (t.data || file == nullptr)
            continue;
        const bool first = previous == nullptr;
        const bool opens_disc = first && t.number == disc.first_track_number() && disc.hidden_track_sectors() > 0;
        if (opens_disc && hidden != nullptr)
            sheet += "FILE " + cue_quoted(hidden->name) + " WAVE\n";
        // The track's INDEX 00, where it has one: in the file before.
        int32_t gap_start = t.start;
        for (int32_t index : t.indexes)
            if (index < gap_start)
                gap_start = index;
        // A pregap (INDEX 00) lies at the end of the file before, and the
        // track's head with it; its INDEX 01 starts its own file.
        const std::string file_line = "FILE " + cue_quoted(file->name) + " WAVE\n";
        if (opens_disc && hidden != nullptr) {
            sheet += cue_track_head(t, *file);
            sheet += "    INDEX 00 00:00:00\n" + file_line;
        } else if (!first && gap_start < t.start) {
            sheet += cue_track_head(t, *file);
            sheet += "    INDEX 00 " + cue_time(gap_start - previous->start) + "\n" + file_line;
        } else {
            sheet += file_line;
            sheet += cue_track_head(t, *file);
            if (opens_disc)
                sheet += "    PREGAP " + cue_time(disc.hidden_track_sectors()) + "\n";
        }
        sheet += "    INDEX 01 00:00:00\n";
        int later = 2;
        for (int32_t index : t.indexes)
            if (index > t.start)
                sheet += "    INDEX " + cue_two_digits(later++) + " " + cue_time(index - t.start) + "\n";
        previous = &t;
    }
    return sheet;
}

rip_cue_sheet::rip_cue_sheet(const std::string& folder, bool overwrite)
    : path_(os_path_text(os_path(folder) / "disc.cue")), overwrite_(overwrite)
{
}

std::string rip_cue_sheet::check() const
{
    std::error_code ec;
    if (!overwrite_ && std::filesystem::exists(os_path(path_), ec))
        return "output exists (use -y to overwrite it)";
    return {};
}

bool rip_cue_sheet::write(const std::string& text, std::string& error) const
{
    return output_write_text_file(path_, text, overwrite_, error);
}
