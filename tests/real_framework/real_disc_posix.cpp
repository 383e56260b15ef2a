/*
 * Maps a BIN/CUE image to a drive letter, then asks that drive for its track files and writes them
 * to the scratch folder, which becomes the process's current folder. insert writes an image and
 * hands it to insert_image, which does the rest; the sector counts come from the track files, the
 * drive use from the fault counters.
 */
#include "tests/real_framework/real_disc.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/format/track_file.h"
#include "tests/reliability/interpose.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

constexpr char letter = 'T';

// The image in the drive for the rest of the program.
std::unique_ptr<drive_mapping> mapping;

// The track files of the disc in the drive, in the current folder, where
// the track paths point: "T:\Track01.cda" is a file of that name here.
std::string write_track_files(std::vector<uint32_t>& lengths)
{
    lengths.clear();
    // Track numbers run from 1 until the drive has no file for one, so the lengths end up in track
    // order.
    for (int track = 1;; ++track) {
        char path[32];
        std::snprintf(path, sizeof path, "%c:\\Track%02d.cda", letter, track);
        uint8_t bytes[cd_track_file_size];
        if (!cd_track_file_for_path(path, cd_platform_drive(), bytes))
            break;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        uint32_t sectors = 0;
        // Bytes 32 to 35 of a track file hold the track's length in sectors.
        std::memcpy(&sectors, bytes + 32, 4);
        lengths.push_back(sectors);
    }
    return lengths.empty() ? "the drive shows no track files" : "";
}

}  // namespace

std::string real_disc::insert(const std::vector<disc_image_track>& tracks)
{
    std::error_code ec;
    const fs::path folder = test_scratch_dir();
    fs::current_path(folder, ec);
    const std::string cue = (folder / "real.cue").string();
    std::string error = write_bin_cue(cue, tracks);
    return error.empty() ? insert_image(cue) : error;
}

std::string real_disc::insert_image(const std::string& cue)
{
    std::error_code ec;
    fs::current_path(test_scratch_dir(), ec);
    // The old mapping goes first; assignment alone would build the new one while the old still had
    // the same letter.
    mapping.reset();
    mapping = std::make_unique<drive_mapping>(letter, cue);
    bin_ = fs::path(cue).replace_extension(".bin").string();
    const std::string error = write_track_files(lengths_);
    // Comes last, so that drive use during the setup is not counted.
    reset_drive_use();
    return error;
}

std::string real_disc::track_path(int track) const
{
    char path[32];
    std::snprintf(path, sizeof path, "%c:\\Track%02d.cda", letter, track);
    return path;
}

void real_disc::reset_drive_use()
{
    fault_reset({});
}

drive_use real_disc::drive_use_now() const
{
    const fault_counts counts = fault_counts_now();
    return {counts.drive_opens, counts.drive_releases};
}
