// Disc images described by a cue sheet: the sheet is read by
// cd_cue_sheet_parse, the data files (BINARY, MOTOROLA, WAVE; one or
// several) here with pread.
//
// The disc is laid out as a drive's table of contents would place it: the
// files one after the other, PREGAP and POSTGAP as silence that no file
// holds, each track starting at its INDEX 01 (an INDEX 00 gap stays in the
// file and so belongs to the track before it).
#include "platform/linux/cd_disc_linux.h"
#include "platform/image/cd_cue_sheet.h"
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

constexpr int cue_silence = -1;

// A run of consecutive disc sectors: bytes of one file, or silence.
struct cue_segment {
    int64_t disc_start = 0;
    int64_t sectors = 0;
    int file = cue_silence; // index into the files
    uint64_t offset = 0;    // of the run's first byte in the file's data
};

struct cue_track {
    int64_t start = 0;
    bool data = false;
    uint8_t flags = 0;  // the control bits of FLAGS PRE, DCP and 4CH
};

class cue_disc final : public cd_linux_disc {
public:
    ~cue_disc() override
    {
        for (cd_image_file& f : files)
            cd_image_file_close(&f);
    }
    bool read_toc(cd_toc* toc) override;
    bool read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered) override;
    int64_t missing_sector(uint32_t sector, uint32_t count) const override;
    cd_toc_session last_session() override
    {
        return sheet_later_session ? cd_toc_session::later : image_session();
    }
    // Places the session gap of an Enhanced CD whose sheet says the data
    // track begins session 2 where the image does not hold it: sectors of
    // no data before the data track's first sector in the image, which a
    // drive cannot read either.
    void hold_session_gap();
    // The Q sub-channel a drive reads from the sheet's indexes: a track's
    // number from its first INDEX (00 or 01), index 0 before its INDEX 01.
    bool read_q(uint32_t sector, int* track, int* index) override;

    std::vector<cd_image_file> files;
    std::vector<cue_segment> segments;
    std::vector<cue_track> tracks;
    int64_t lead_out = 0;
    int first_track = 1;
    int64_t last_track_first_sector = 0;  // of its first INDEX (00 or 01) on the disc
    std::vector<int64_t> first_sectors;   // of each track's first INDEX, in disc order
    bool sheet_later_session = false;
};

void cue_disc::hold_session_gap()
{
    if (image_session() == cd_toc_session::later)
        return;  // the image's gap is silence already
    for (cue_segment& seg : segments)
        if (seg.disc_start >= last_track_first_sector)
            seg.disc_start += cd_toc_session_gap;
    tracks.back().start += cd_toc_session_gap;
    first_sectors.back() += cd_toc_session_gap;
    lead_out += cd_toc_session_gap;
}

bool cue_disc::read_q(uint32_t sector, int* track, int* index)
{
    if (int64_t(sector) >= lead_out || first_sectors.size() != tracks.size())
        return false;
    size_t t = 0;
    while (t + 1 < first_sectors.size() && first_sectors[t + 1] <= int64_t(sector))
        ++t;
    *track = first_track + int(t);
    *index = int64_t(sector) < tracks[t].start ? 0 : 1;
    return true;
}

bool cue_disc::read_toc(cd_toc* toc)
{
    if (tracks.empty() || first_track + tracks.size() - 1 > 99)
        return false;
    std::memset(toc, 0, sizeof *toc);
    for (size_t i = 0; i < tracks.size(); ++i) {
        cd_toc_set_entry(*toc, int(i), static_cast<uint8_t>(first_track + int(i)), int32_t(tracks[i].start),
                         tracks[i].data);
        toc->entries[i].control_adr |= tracks[i].flags;
    }
    cd_toc_set_entry(*toc, int(tracks.size()), 0xAA, int32_t(lead_out), false);
    cd_toc_set_header(*toc, static_cast<uint8_t>(first_track), int(tracks.size()));
    return true;
}

bool cue_disc::read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered)
{
    *delivered = 0;
    if (int64_t(sector) + count > lead_out)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t at = sector, left = count;
    auto seg = segments.begin();
    while (left > 0) {
        while (seg != segments.end() && seg->disc_start + seg->sectors <= at)
            ++seg;
        if (seg == segments.end() || seg->disc_start > at)
            return false;  // no data there
        const int64_t skip = at - seg->disc_start;
        const int64_t n = std::min(left, seg->sectors - skip);
        const uint32_t bytes = uint32_t(n) * cd_sector_bytes;
        if (seg->file == cue_silence)
            std::memset(out, 0, bytes);
        else if (!cd_image_file_read(files[size_t(seg->file)], seg->offset + uint64_t(skip) * cd_sector_bytes,
                                     bytes, out))
            return false;
        out += bytes;
        at += n;
        left -= n;
    }
    *delivered = count * cd_sector_bytes;
    return true;
}

int64_t cue_disc::missing_sector(uint32_t sector, uint32_t count) const
{
    // From segment to segment: a whole track is asked about at once.
    for (int64_t at = sector; at < int64_t(sector) + count && at < lead_out;) {
        const auto seg = std::find_if(segments.begin(), segments.end(), [at](const cue_segment& s) {
            return s.disc_start <= at && at < s.disc_start + s.sectors;
        });
        if (seg == segments.end())
            return at;
        at = seg->disc_start + seg->sectors;
    }
    return -1;
}

// The format of a FILE's type keyword; false for types no disc image holds
// here (AIFF, MP3, FLAC, unknown).
bool cue_file_format(const std::string& type, cd_image_file_format* format)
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
    cue_layout(const cd_cue_sheet& sheet, cue_disc& disc) : sheet_(sheet), disc_(disc)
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
                disc_.last_track_first_sector = disc_.lead_out;
                disc_.first_sectors.push_back(disc_.lead_out);
                silence(track.pregap);
                running_ = int(mark.track);
            }
            if (mark.index->number == 1)
                disc_.tracks.push_back({disc_.lead_out, !track.audio,
                                        static_cast<uint8_t>((track.pre_emphasis ? cd_toc_control_pre_emphasis : 0) |
                                                             (track.copy_permitted ? cd_toc_control_copy_permitted : 0) |
                                                             (track.four_channel ? cd_toc_control_four_channel : 0))});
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
    // the file holds (the last perhaps in part) are read from it, raw ones only.
    void take(int64_t sectors, uint32_t block)
    {
        if (sectors <= 0)
            return;
        const uint64_t size = disc_.files[size_t(file_)].data_bytes;
        const uint64_t left = size > file_pos_ ? size - file_pos_ : 0;
        const int64_t present = std::min<int64_t>(sectors, int64_t((left + block - 1) / block));
        if (present > 0 && block == cd_sector_bytes)
            disc_.segments.push_back({disc_.lead_out, present, file_, file_pos_});
        disc_.lead_out += sectors;
        file_pos_ += uint64_t(sectors) * block;
    }
    void silence(int64_t sectors)
    {
        if (sectors <= 0)
            return;
        disc_.segments.push_back({disc_.lead_out, sectors, cue_silence, 0});
        disc_.lead_out += sectors;
    }

    const cd_cue_sheet& sheet_;
    cue_disc& disc_;
    std::vector<cue_mark> marks_;  // every INDEX, in sheet order
    size_t next_mark_ = 0;
    int file_ = -1;           // into disc.files
    uint64_t file_pos_ = 0;   // byte of the file the disc has reached
    int64_t frame_ = 0;       // its sheet time, in sectors
    uint32_t block_ = cd_sector_bytes;  // bytes of the file's sectors from there on
    int running_ = -1;        // the track whose sectors the disc is at  // the track whose sectors the disc is at
};

// "04" for 4: a track number as a sheet writes it.
std::string cue_two_digits(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// Opens the data files of the sheet and lays out the disc.
std::string cue_lay_out(const cd_cue_sheet& sheet, const std::string& sheet_path, cue_disc& disc)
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
        const bool continuing =
            f > 0 && sheet_file.name == sheet.files[f - 1].name && sheet_file.type == sheet.files[f - 1].type;
        if (!continuing) {
            layout.end_file();
            cd_image_file_format format;
            if (!cue_file_format(sheet_file.type, &format))
                return "FILE \"" + sheet_file.name + "\" is of type " +
                       (sheet_file.type.empty() ? "unknown" : sheet_file.type) +
                       "; BINARY, MOTOROLA and WAVE files are read";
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
    const size_t n = sheet.tracks.size();
    if (n > 1 && !sheet.tracks[n - 1].audio && sheet.tracks[n - 2].audio &&
        sheet.tracks[n - 1].session > sheet.tracks[n - 2].session) {
        disc.hold_session_gap();
        disc.sheet_later_session = true;
    }
    if (disc.lead_out > cue_disc_sector_limit)
        return "a disc longer than a table of contents can address";
    return {};
}

// The sheet's catalog number, ISRCs and CD-Text; a CDTEXTFILE's packs (as
// burners write them, perhaps behind a 4-byte length header) fill what the
// sheet's own commands leave empty. A CD-Text file that cannot be read is
// left out with one note.
void cue_take_text(const cd_cue_sheet& sheet, const std::string& sheet_path, cue_disc& disc)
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

cd_linux_disc* cd_cue_disc_open(const char* cue_path, std::string* reason)
{
    std::string text;
    cd_cue_sheet sheet;
    std::string problem = cd_image_text_read(cue_path, "cue sheet", &text);
    if (problem.empty() && !(problem = cd_cue_sheet_parse(text, &sheet)).empty())
        problem = std::string(cue_path) + ": " + problem;
    if (!problem.empty()) {
        *reason = problem;
        return nullptr;
    }
    auto disc = std::make_unique<cue_disc>();  // freed when the lay-out fails or throws
    disc->first_track = sheet.tracks.front().number;
    problem = cue_lay_out(sheet, cue_path, *disc);
    if (!problem.empty()) {
        *reason = std::string(cue_path) + ": " + problem;
        return nullptr;
    }
    cue_take_text(sheet, cue_path, *disc);
    return disc.release();
}
