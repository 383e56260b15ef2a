// Disc images described by a cue sheet: the sheet is read by
// cd_cue_sheet_parse, the data files (BINARY, MOTOROLA, WAVE; one or
// several) through the platform's file layer, and the disc laid out into runs of their bytes
// (cd_image_disc) as a drive's table of contents would place it: the files
// one after the other, PREGAP and POSTGAP as silence that no file holds,
// each track starting at its INDEX 01 (an INDEX 00 gap stays in the file
// and so belongs to the track before it).
#include "platform/image/cd_cue_sheet.h"
#include "platform/image/cd_image_codes.h"
#include "platform/image/cd_image_disc.h"
#include "platform/image/cd_image_file.h"
#include "platform/image/cd_image_name.h"
#include "platform/image/cd_image_text.h"
#include "platform/image/cd_text_packs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The logical sector of the last address a table of contents can give.
constexpr int64_t cue_disc_sector_limit = int64_t(cd_msf_last_address) - cd_lead_in_sectors;

// The format of a FILE's type keyword; false for types no disc image holds
// here (AIFF, MP3, unknown). WAVE and FLAC files are told apart by their
// content, so a FLAC file is read under either word.
bool cue_file_format(const std::string& type, cd_image_file_format* format)
{
    if (type == "BINARY")
        *format = cd_image_file_format::binary;
    else if (type == "MOTOROLA")
        *format = cd_image_file_format::motorola;
    else if (type == "WAVE" || type == "FLAC")
        *format = cd_image_file_format::wave;
    else
        return false;
    return true;
}

// One INDEX of the sheet, where it lies in its file.
struct cue_mark {
    size_t track = 0;  // into the sheet's tracks
    const cd_cue_sheet_index* index = nullptr;
};

// Places the sheet on the disc as a burner writes it: each file's sectors
// in turn, whole, its partial last sector padded with zeros; a track's
// PREGAP silence where its first INDEX (00 or 01) lies, its POSTGAP silence
// where the next track's first INDEX lies; the track starting at INDEX 01.
// Sheet times count sectors of the file they are in, each stretch of a file
// in the sector size of the track whose INDEX opens it (the stretch before
// a file's first INDEX in that of the INDEX that ends it).
class cue_layout {
public:
    cue_layout(const cd_cue_sheet& sheet, cd_image_disc& disc) : sheet_(sheet), disc_(disc)
    {
        for (size_t t = 0; t < sheet.tracks.size(); ++t)
            for (const cd_cue_sheet_index& index : sheet.tracks[t].indexes)
                marks_.push_back({t, &index});
    }

    // Lays out the sheet's FILE `sheet_file`, opened as disc.files[file]. A
    // FILE that names the file before it again continues that file.
    std::string add_file(int sheet_file, int file, bool continuing)
    {
        // The sheet's INDEX commands come in the order of their files.
        std::vector<cue_mark> marks;
        for (; next_mark_ < marks_.size() && marks_[next_mark_].index->file == sheet_file; ++next_mark_)
            marks.push_back(marks_[next_mark_]);
        if (!continuing) {
            file_ = file;
            file_pos_ = 0;
            frame_ = 0;
            block_ = marks.empty() ? running_block() : sheet_.tracks[marks.front().track].block_bytes;
        }
        for (const cue_mark& mark : marks) {
            const cd_cue_sheet_track& track = sheet_.tracks[mark.track];
            if (mark.index->frame < frame_)
                return "TRACK " + std::to_string(track.number) + ": INDEX " + two_digits(mark.index->number) +
                       " lies before the INDEX before it in " + disc_.files[size_t(file)].name;
            take(mark.index->frame - frame_, block_);
            frame_ = mark.index->frame;
            block_ = track.block_bytes;
            if (&track.indexes.front() == mark.index) {
                if (mark.track > 0)
                    silence(sheet_.tracks[mark.track - 1].postgap);
                disc_.first_sectors.push_back(disc_.end_sector());
                silence(track.pregap);
                running_ = int(mark.track);
            }
            if (mark.index->number == 1)
                disc_.tracks.push_back({disc_.end_sector(), !track.audio,
                                        static_cast<uint8_t>((track.pre_emphasis ? cd_toc_control_pre_emphasis : 0) |
                                                             (track.copy_permitted ? cd_toc_control_copy_permitted : 0) |
                                                             (track.four_channel ? cd_toc_control_four_channel : 0))});
            else if (mark.index->number > 1)
                disc_.tracks.back().indexes.push_back(disc_.end_sector());
        }
        return {};
    }
    // The rest of the current file, its partial last sector included.
    void end_file()
    {
        if (file_ < 0)
            return;
        const uint64_t size = disc_.files[size_t(file_)].data_bytes;
        const uint64_t left = size > file_pos_ ? size - file_pos_ : 0;
        take(int64_t((left + block_ - 1) / block_), block_);
    }
    void finish()
    {
        end_file();
        if (running_ >= 0)
            silence(sheet_.tracks[size_t(running_)].postgap);
    }

private:
    static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
    uint32_t running_block() const
    {
        return running_ >= 0 ? sheet_.tracks[size_t(running_)].block_bytes : cd_sector_bytes;
    }
    // `sectors` sectors of the current file from the current position; those
    // the file holds (the last perhaps in part) are read from it, raw ones
    // only; the others have no data.
    void take(int64_t sectors, uint32_t block)
    {
        if (sectors <= 0)
            return;
        const uint64_t size = disc_.files[size_t(file_)].data_bytes;
        const uint64_t left = size > file_pos_ ? size - file_pos_ : 0;
        const int64_t present =
            block == cd_sector_bytes ? std::min<int64_t>(sectors, int64_t((left + block - 1) / block)) : 0;
        disc_.append(file_, uint64_t(present) * cd_sector_bytes, file_pos_, false);
        disc_.append(cd_image_run_absent, uint64_t(sectors - present) * cd_sector_bytes, 0, false);
        file_pos_ += uint64_t(sectors) * block;
    }
    void silence(int64_t sectors)
    {
        if (sectors > 0)
            disc_.append(cd_image_run_zeros, uint64_t(sectors) * cd_sector_bytes, 0, false);
    }

    const cd_cue_sheet& sheet_;
    cd_image_disc& disc_;
    std::vector<cue_mark> marks_;  // every INDEX, in sheet order
    size_t next_mark_ = 0;
    int file_ = -1;           // into disc.files
    uint64_t file_pos_ = 0;   // byte of the file the disc has reached
    int64_t frame_ = 0;       // its sheet time, in sectors
    uint32_t block_ = cd_sector_bytes;  // bytes of the file's sectors from there on
    int running_ = -1;        // the track whose sectors the disc is at
};

// "04" for 4: a track number as a sheet writes it.
std::string cue_two_digits(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// Whether the first INDEX under FILE `file` lies past the last INDEX under
// the FILE before it: a sheet that names one file again with times that go
// on (FILE before each TRACK of one image) continues it; one whose times
// start again (the same track file named for each track) lays it out anew.
bool cue_times_go_on(const cd_cue_sheet& sheet, int file)
{
    int64_t before = -1, first = -1;
    for (const cd_cue_sheet_track& track : sheet.tracks)
        for (const cd_cue_sheet_index& index : track.indexes) {
            if (index.file == file - 1)
                before = index.frame;
            else if (index.file == file && first < 0)
                first = index.frame;
        }
    return before < 0 || first < 0 || first > before;
}

// Opens the data files of the sheet and lays out the disc.
std::string cue_lay_out(const cd_cue_sheet& sheet, const std::string& sheet_path, cd_image_disc& disc)
{
    if (sheet.tracks.front().number + int(sheet.tracks.size()) - 1 > 99)
        return std::to_string(sheet.tracks.size()) + " tracks numbered from " +
               std::to_string(sheet.tracks.front().number) + ": past track 99";
    // The disc numbers its tracks on from the first; a sheet that skips a
    // number (TRACK 01, 02, 04) has its later tracks renumbered, said once.
    for (size_t t = 1; t < sheet.tracks.size(); ++t) {
        const int as_read = sheet.tracks.front().number + int(t);
        if (sheet.tracks[t].number != as_read) {
            disc.add_note("note: TRACK " + cue_two_digits(sheet.tracks[t].number) + " and the tracks after it read as "
                          "track " + std::to_string(as_read) + " on (the sheet's track numbers are not consecutive)");
            break;
        }
    }
    cue_layout layout(sheet, disc);
    for (size_t f = 0; f < sheet.files.size(); ++f) {
        const cd_cue_sheet_file& sheet_file = sheet.files[f];
        const bool continuing = f > 0 && sheet_file.name == sheet.files[f - 1].name &&
                                sheet_file.type == sheet.files[f - 1].type && cue_times_go_on(sheet, int(f));
        if (!continuing) {
            layout.end_file();
            cd_image_file_format format;
            if (!cue_file_format(sheet_file.type, &format))
                return "FILE \"" + sheet_file.name + "\" is of type " +
                       (sheet_file.type.empty() ? "unknown" : sheet_file.type) +
                       "; BINARY, MOTOROLA, WAVE and FLAC files are read";
            const cd_image_name found = cd_image_resolve_name(sheet_path, sheet_file.name);
            if (found.path.empty())
                return "no file " + sheet_file.name + " beside the cue sheet (looked in " +
                       cd_image_folder(sheet_path) + ")";
            if (!found.note.empty())
                disc.add_note(found.note);
            cd_image_file file;
            file.name = sheet_file.name;
            std::string problem = cd_image_file_open(found.path, format, &file);
            disc.files.push_back(file);
            if (!problem.empty())
                return problem;
        }
        if (std::string problem = layout.add_file(int(f), int(disc.files.size()) - 1, continuing); !problem.empty())
            return problem;
    }
    layout.finish();
    disc.lead_out = disc.end_sector();
    const size_t n = sheet.tracks.size();
    if (n > 1 && !sheet.tracks[n - 1].audio && sheet.tracks[n - 2].audio &&
        sheet.tracks[n - 1].session > sheet.tracks[n - 2].session)
        disc.hold_session_gap();
    // A closing data track that no file of the sheet can hold (EAC's
    // MODEx/2xxx, a data track in a WAVE file): the audio ends where the
    // files' data does, not at the data track.
    const std::string& last_type = sheet.files[size_t(sheet.tracks[n - 1].indexes.back().file)].type;
    if (n > 1 && !sheet.tracks[n - 1].audio && sheet.tracks[n - 2].audio &&
        (sheet.tracks[n - 1].mode == "MODEX/2XXX" || last_type == "WAVE" || last_type == "FLAC"))
        disc.end_audio_before_data();
    if (disc.lead_out > cue_disc_sector_limit)
        return "a disc longer than a table of contents can address";
    return {};
}

// The sheet's catalog number, ISRCs and CD-Text; a CDTEXTFILE's packs (as
// burners write them, perhaps behind a 4-byte length header) fill what the
// sheet's own commands leave empty. A CD-Text file that cannot be read is
// left out with one note.
void cue_take_text(const cd_cue_sheet& sheet, const std::string& sheet_path, cd_image_disc& disc)
{
    cd_disc_text& text = disc.text();
    text.catalog = sheet.catalog;
    text.text = sheet.text;
    for (const cd_cue_sheet_track& t : sheet.tracks)
        text.tracks.push_back({t.isrc, t.text});
    if (!sheet.cdtext_file.empty()) {
        const cd_image_name found = cd_image_resolve_name(sheet_path, sheet.cdtext_file);
        std::string packs, problem = found.path.empty() ? "no such file" : "";
        if (problem.empty())
            problem = cd_image_text_read(found.path.c_str(), "CD-Text file", &packs);
        if (problem.empty() && packs.size() % 18 == 4)
            packs.erase(0, 4);
        cd_disc_text from_file;
        from_file.tracks.resize(sheet.tracks.size());
        if (problem.empty())
            problem = cd_text_packs_read(reinterpret_cast<const uint8_t*>(packs.data()), packs.size(), &from_file);
        if (!problem.empty()) {
            disc.add_note("warning: CDTEXTFILE \"" + sheet.cdtext_file + "\" left out (" + problem + ")");
        } else {
            auto fill = [](cd_disc_text_fields& to, const cd_disc_text_fields& from) {
                for (auto member : {&cd_disc_text_fields::title, &cd_disc_text_fields::performer,
                                    &cd_disc_text_fields::songwriter, &cd_disc_text_fields::composer,
                                    &cd_disc_text_fields::arranger, &cd_disc_text_fields::message})
                    if ((to.*member).empty())
                        to.*member = from.*member;
            };
            fill(text.text, from_file.text);
            if (text.catalog.empty())
                text.catalog = from_file.catalog;
            for (size_t i = 0; i < text.tracks.size(); ++i) {
                fill(text.tracks[i].text, from_file.tracks[i].text);
                if (text.tracks[i].isrc.empty())
                    text.tracks[i].isrc = from_file.tracks[i].isrc;
            }
        }
    }
    if (text.empty())
        text = {};
}

}  // namespace

cd_linux_disc* cd_cue_disc_open(const char* cue_path, std::string* error)
{
    std::string text;
    cd_cue_sheet sheet;
    std::string problem = cd_image_text_read(cue_path, "cue sheet", &text);
    if (problem.empty() && !(problem = cd_cue_sheet_parse(text, &sheet)).empty())
        problem = std::string(cue_path) + ": " + problem;
    if (!problem.empty()) {
        *error = problem;
        return nullptr;
    }
    auto disc = std::make_unique<cd_image_disc>();  // freed when the lay-out fails or throws
    disc->first_track = sheet.tracks.front().number;
    problem = cue_lay_out(sheet, cue_path, *disc);
    if (!problem.empty()) {
        *error = std::string(cue_path) + ": " + problem;
        return nullptr;
    }
    cue_take_text(sheet, cue_path, *disc);
    cd_image_check_codes(*disc, cue_path);
    if (disc->text().empty())
        disc->text() = {};
    return disc.release();
}
