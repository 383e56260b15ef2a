// cdrdao TOC images: the TOC file's tracks laid out on the disc one after
// the other, each from its pieces (data of files, silence), padded with
// zeros to a whole sector; a track starts at its START (INDEX 01), so the
// part before it (INDEX 00) lies, on the disc, in the track before.
//
// Raw audio files hold big-endian samples (cdrdao's order; SWAP says they
// are little-endian); files whose name ends in ".wav" are RIFF WAVE files
// of little-endian samples. Data files are named from the TOC's folder.
#include "platform/image/cd_image_codes.h"
#include "platform/image/cd_image_disc.h"
#include "platform/image/cd_image_name.h"
#include "platform/image/cd_image_text.h"
#include "platform/image/cd_toc_sheet.h"

#include <strings.h>

#include <map>
#include <memory>

namespace {

constexpr size_t toc_data_file_limit = 200;

// Checking the size first keeps the pointer four from the end inside the string; the compare
// ignores case, so "A.WAV" counts as well.
bool toc_is_wave(const std::string& name)
{
    return name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".wav") == 0;
}

class toc_layout {
public:
    toc_layout(const char* toc_path, cd_image_disc& disc) : path_(toc_path), disc_(disc) {}

    std::string track(const cd_toc_sheet_track& t, size_t number)
    {
        const uint64_t begin = disc_.end_byte();
        uint64_t units = 0;  // the track's bytes as its files hold them
        int64_t start = 0;
        for (const cd_toc_piece& p : t.pieces) {
            const std::string where = "line " + std::to_string(p.line) + ": ";
            if (p.what == cd_toc_piece::kind::start) {
                start = p.length < 0 ? int64_t(units) : p.length;
                continue;
            }
            uint64_t bytes = uint64_t(p.length);
            int file = t.audio || t.raw ? cd_image_run_zeros : cd_image_run_absent;
            uint64_t offset = 0;
            bool swap = false;
            if (p.what == cd_toc_piece::kind::file) {
                if (std::string problem = open_file(p.name, t.audio, &file); !problem.empty())
                    return where + problem;
                const cd_image_file& f = disc_.files[size_t(file)];
                offset = p.offset + p.start;
                if (offset > f.data_bytes)
                    return where + p.name + " holds " + std::to_string(f.data_bytes) +
                           " bytes of data; the TOC starts at byte " + std::to_string(offset);
                const uint64_t available = f.data_bytes - offset;
                if (p.length < 0)
                    bytes = t.audio ? available / 4 * 4 : available;
                else if (bytes > available)
                    return where + p.name + " holds " + std::to_string(available) + " bytes from byte " +
                           std::to_string(offset) + "; the TOC reads " + std::to_string(bytes);
                swap = t.audio && (toc_is_wave(p.name) ? p.swap : !p.swap);
                if (!t.raw)
                    file = cd_image_run_absent;  // user data only: no raw sectors
            }
            if (t.raw) {
                disc_.append(file, bytes, offset, swap);
            } else {
                // Sectors of user data: as many raw sectors on the disc.
                disc_.append(cd_image_run_absent, (bytes + t.block - 1) / t.block * cd_sector_bytes, 0, false);
            }
            units += bytes;
            if (disc_.end_byte() > limit)
                return where + "a disc longer than a table of contents can address";
        }
        disc_.pad_to_sector();
        const int64_t first = int64_t(begin / cd_sector_bytes);
        const int64_t end = int64_t(disc_.end_byte() / cd_sector_bytes);
        const int64_t index1 = first + (start + t.block - 1) / t.block;
        if (index1 >= end)
            return "line " + std::to_string(t.line) + ": track " + std::to_string(number) +
                   (start > 0 ? " has no data after its START" : " holds no data");
        std::vector<int64_t> later;
        for (uint64_t at : t.indexes) {
            if (index1 + int64_t(at) >= end)
                return "line " + std::to_string(t.line) + ": track " + std::to_string(number) +
                       " has an INDEX past its end";
            later.push_back(index1 + int64_t(at));
        }
        disc_.tracks.push_back({index1, !t.audio, t.flags, later});
        disc_.first_sectors.push_back(first);  // INDEX 00 where the track has a pregap
        return {};
    }

private:
    static constexpr uint64_t limit = uint64_t(cd_msf_last_address) * cd_sector_bytes;

    // Sets *index to the file's place in disc_.files, opening the file on first use only. On
    // failure *index stays as it was.
    std::string open_file(const std::string& name, bool audio, int* index)
    {
        // The suffix separates the two ways to open one name: a ".wav" opened for audio exposes
        // just its sample data, while for a data track it is plain bytes from offset 0.
        const std::string key = name + (audio ? "\1" : "\2");
        if (auto known = opened_.find(key); known != opened_.end()) {
            *index = known->second;
            return {};
        }
        if (opened_.size() == toc_data_file_limit)
            return "more than " + std::to_string(toc_data_file_limit) + " data files";
        const cd_image_name found = cd_image_resolve_name(path_, name);
        if (found.path.empty())
            return "no file " + name + " beside the TOC file (looked in " + cd_image_folder(path_) + ")";
        if (!found.note.empty())
            disc_.add_note(found.note);
        cd_image_file file;
        file.name = name;
        const cd_image_file_format format =
            audio && toc_is_wave(name) ? cd_image_file_format::wave : cd_image_file_format::binary;
        std::string problem = cd_image_file_open(found.path, format, &file);
        // Stored even when the open failed: the descriptor may be open already, and the disc's
        // destructor is what closes it.
        disc_.files.push_back(file);
        if (!problem.empty())
            return problem;
        *index = int(disc_.files.size()) - 1;
        opened_[key] = *index;
        return {};
    }

    std::string path_;
    cd_image_disc& disc_;
    std::map<std::string, int> opened_;
};

}  // namespace

cd_linux_disc* cd_toc_disc_open(const char* toc_path, std::string* error)
{
    std::string text;
    cd_toc_sheet sheet;
    std::string problem = cd_image_text_read(toc_path, "TOC file", &text);
    if (problem.empty() && !(problem = cd_toc_sheet_parse(text, &sheet)).empty())
        problem = std::string(toc_path) + ": " + problem;
    if (!problem.empty()) {
        *error = problem;
        return nullptr;
    }
    auto disc = std::make_unique<cd_image_disc>();
    toc_layout layout(toc_path, *disc);
    for (size_t i = 0; i < sheet.tracks.size() && problem.empty(); ++i)
        problem = layout.track(sheet.tracks[i], i + 1);
    disc->lead_out = int64_t(disc->end_byte() / cd_sector_bytes);
    // A closing data track of user data only: its pregap holds no audio,
    // so the audio track before it ends where its own data does.
    if (!sheet.tracks.empty() && !sheet.tracks.back().raw)
        disc->end_audio_before_data();
    if (problem.empty())
        problem = cd_image_disc_check(*disc);
    if (!problem.empty()) {
        *error = std::string(toc_path) + ": " + problem;
        return nullptr;
    }
    cd_disc_text& info = disc->text();
    info.catalog = sheet.catalog;
    info.text = sheet.text;
    for (const cd_toc_sheet_track& t : sheet.tracks)
        info.tracks.push_back({t.isrc, t.text});
    cd_image_check_codes(*disc, toc_path);
    if (info.empty())
        info = {};
    return disc.release();
}
