// Disc images described by a cue sheet: libcue parses the sheet, the data
// files (BINARY, MOTOROLA, WAVE; one or several) are read here with pread.
//
// The disc is laid out as a drive's table of contents would place it: the
// files one after the other, PREGAP and POSTGAP as silence that no file
// holds, each track starting at its INDEX 01 (an INDEX 00 gap stays in the
// file and so belongs to the track before it).
#include "platform/linux/cd_disc_linux.h"
#include "platform/image/cd_cue_text.h"
#include "platform/image/cd_image_file.h"
#include "platform/image/cd_image_name.h"
#include "platform/cd_source_check.h"

#include <libcue.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr uint64_t cue_sheet_limit = 1 << 20;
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

    std::vector<cd_image_file> files;
    std::vector<cue_segment> segments;
    std::vector<cue_track> tracks;
    int64_t lead_out = 0;
    int first_track = 1;
};

bool cue_disc::read_toc(cd_toc* toc)
{
    if (tracks.empty() || first_track + tracks.size() - 1 > 99)
        return false;
    std::memset(toc, 0, sizeof *toc);
    for (size_t i = 0; i < tracks.size(); ++i)
        cd_toc_set_entry(*toc, int(i), static_cast<uint8_t>(first_track + int(i)), int32_t(tracks[i].start),
                         tracks[i].data);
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
    for (int64_t at = sector; at < int64_t(sector) + count && at < lead_out; ++at) {
        const bool present = std::any_of(segments.begin(), segments.end(), [at](const cue_segment& seg) {
            return seg.disc_start <= at && at < seg.disc_start + seg.sectors;
        });
        if (!present)
            return at;
    }
    return -1;
}

std::string cue_read_sheet(const char* path, std::string* text)
{
    if (std::string refusal = cd_source_refusal(path); !refusal.empty())
        return refusal;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string("cannot open ") + path + ": " + std::strerror(errno);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::string("cannot read ") + path;
    if (text->size() > cue_sheet_limit)
        return std::string(path) + ": a cue sheet of more than 1 MiB";
    return {};
}

// libcue reports syntax errors on stderr ("3: syntax error"). The messages
// go to a memory file while it parses; the first becomes the reason.
Cd* cue_parse_quietly(const std::string& text, std::string* message)
{
    std::lock_guard lock(cd_image_parser_lock());
    const int sink = ::memfd_create("cue-messages", MFD_CLOEXEC);
    std::fflush(stderr);
    const int saved = sink >= 0 ? ::dup(STDERR_FILENO) : -1;
    if (saved >= 0)
        ::dup2(sink, STDERR_FILENO);
    Cd* cd = cue_parse_string(text.c_str());
    if (saved >= 0) {
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        char first[160] = {};
        const ssize_t n = ::pread(sink, first, sizeof first - 1, 0);
        if (n > 0)
            *message = std::string(first, size_t(n)).substr(0, std::string(first).find('\n'));
    }
    if (sink >= 0)
        ::close(sink);
    return cd;
}

// Bytes of one sector of a track: 2352 for audio and raw data, less for
// data files that hold only the user data.
uint64_t cue_block_bytes(enum TrackMode mode)
{
    switch (mode) {
    case MODE_MODE1: case MODE_MODE2_FORM1: return 2048;
    case MODE_MODE2: return 2336;
    case MODE_MODE2_FORM2: return 2324;
    case MODE_MODE2_FORM_MIX: return 2332;
    default: return cd_sector_bytes;
    }
}

// Places the sheet's tracks on the disc. Sheet frames count sectors of the
// current file; where the file ends before the sheet does, the disc keeps
// the sheet's addresses but has no data there (reads of it are refused).
class cue_layout {
public:
    explicit cue_layout(cue_disc& disc) : disc_(disc) {}

    void start_file(int file)
    {
        file_ = file;
        file_pos_ = 0;
        file_frames_ = 0;
    }
    int file() const { return file_; }

    // Up to frame `frame` of the current file, in sectors of `block` bytes;
    // false when the frame lies before the current one.
    bool advance_to(int64_t frame, uint64_t block)
    {
        if (frame < file_frames_)
            return false;
        take_file(frame - file_frames_, block);
        file_frames_ = frame;
        return true;
    }
    // The rest of the current file.
    void finish_file(uint64_t block)
    {
        if (file_ >= 0)
            take_file(int64_t(file_left() / block), block);
    }
    void silence(int64_t sectors)
    {
        if (sectors <= 0)
            return;
        disc_.segments.push_back({disc_.lead_out, sectors, cue_silence, 0});
        disc_.lead_out += sectors;
    }

private:
    uint64_t file_left() const
    {
        const uint64_t size = disc_.files[size_t(file_)].data_bytes;
        return size > file_pos_ ? size - file_pos_ : 0;
    }
    void take_file(int64_t sectors, uint64_t block)
    {
        if (sectors <= 0)
            return;
        // Data files holding only user data give no raw sectors: no segment.
        const int64_t present = std::min<int64_t>(sectors, int64_t(file_left() / block));
        if (present > 0 && block == cd_sector_bytes)
            disc_.segments.push_back({disc_.lead_out, present, file_, file_pos_});
        disc_.lead_out += sectors;
        file_pos_ += uint64_t(sectors) * block;
    }

    cue_disc& disc_;
    int file_ = -1;
    uint64_t file_pos_ = 0;
    int64_t file_frames_ = 0;
};

// Opens the data files of the tracks and lays out the disc.
std::string cue_lay_out(Cd* cd, const std::string& sheet, const std::vector<cd_cue_file_type>& types,
                        cue_disc& disc)
{
    const int ntrack = cd_get_ntrack(cd);
    if (ntrack < 1)
        return "no tracks";
    cue_layout layout(disc);
    std::string name_of_file;
    uint64_t block = cd_sector_bytes;
    long postgap = 0;
    for (int t = 1; t <= ntrack; ++t) {
        Track* track = cd_get_track(cd, t);
        const char* name = track_get_filename(track);
        if (name == nullptr)
            return "track " + std::to_string(t) + " has no FILE";
        const enum TrackMode mode = track_get_mode(track);
        const long start = track_get_start(track);
        if (start < 0)
            return "track " + std::to_string(t) + " has no INDEX 01";
        if (layout.file() < 0 || name != name_of_file) {
            layout.finish_file(block);
            layout.silence(postgap);
            postgap = 0;
            std::string type;
            for (const cd_cue_file_type& f : types)
                if (f.name == name) {
                    type = f.type;
                    break;
                }
            cd_image_file_format format;
            if (!cd_cue_file_format(type, &format))
                return "FILE \"" + std::string(name) + "\" is of type " + (type.empty() ? "unknown" : type) +
                       "; BINARY, MOTOROLA and WAVE files are read";
            const cd_image_name found = cd_image_resolve_name(sheet, name);
            if (found.path.empty())
                return "no file " + std::string(name) + " beside the cue sheet (looked in " +
                       cd_image_folder(sheet) + ")";
            if (!found.note.empty())
                disc.add_note(found.note);
            const std::string& path = found.path;
            cd_image_file file;
            file.name = name;
            std::string problem = cd_image_file_open(path, format, &file);
            disc.files.push_back(file);
            if (!problem.empty())
                return problem;
            layout.start_file(int(disc.files.size()) - 1);
            name_of_file = name;
        } else if (postgap > 0) {
            const long index0 = track_get_index(track, 0);
            if (!layout.advance_to(index0 >= 0 && index0 <= start ? index0 : start, block))
                return "track " + std::to_string(t) + ": INDEX 00 before the track before it";
            layout.silence(postgap);
            postgap = 0;
        }
        if (!layout.advance_to(start, block))
            return "track " + std::to_string(t) + ": INDEX 01 before the track before it";
        block = cue_block_bytes(mode);
        // libcue gives INDEX 00 gaps as a pregap too; only a PREGAP without
        // INDEX 00 is silence outside the file.
        if (track_get_index(track, 0) < 0)
            layout.silence(track_get_zero_pre(track));
        disc.tracks.push_back({disc.lead_out, mode != MODE_AUDIO});
        postgap = track_get_zero_post(track);
    }
    layout.finish_file(block);
    layout.silence(postgap);
    if (disc.lead_out > cue_disc_sector_limit)
        return "a disc longer than a table of contents can address";
    return {};
}

}  // namespace

cd_linux_disc* cd_cue_disc_open(const char* cue_path, std::string* reason)
{
    std::string text;
    std::string problem = cue_read_sheet(cue_path, &text);
    if (problem.empty() && !(problem = cd_cue_text_prepare(text)).empty())
        problem = std::string(cue_path) + ": " + problem;
    if (!problem.empty()) {
        *reason = problem;
        return nullptr;
    }
    std::string message;
    Cd* cd = cue_parse_quietly(text, &message);
    if (cd == nullptr || cd_get_ntrack(cd) < 1) {
        *reason = std::string(cue_path) + ": not a cue sheet" +
                  (message.empty() ? "" : " (line " + message + ")");
        if (cd != nullptr)
            cd_delete(cd);
        return nullptr;
    }
    auto* disc = new cue_disc;
    disc->first_track = cd_cue_text_first_track(text);
    problem = cue_lay_out(cd, cue_path, cd_cue_text_files(text), *disc);
    cd_delete(cd);
    if (!problem.empty()) {
        *reason = std::string(cue_path) + ": " + problem;
        delete disc;
        return nullptr;
    }
    return disc;
}
