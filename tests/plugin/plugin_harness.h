// cda.plg as a converter meets it: loaded from its file into the stand-in
// framework, fed track files of BIN/CUE disc images that drive letters name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/framework_host.h"
#include "tools/disc_image/disc_image.h"

using bytes = std::vector<uint8_t>;

// Loads the built cda.plg once per process (and the framework's own
// decoders); fails the calling test when it cannot.
void load_cda_plugin();

// A folder of this process's own, removed at the end; the process runs in it,
// so track files such as "Q:/Track01.cda" can be made as plain files.
const std::filesystem::path& scratch_dir();

// Writes a disc image into the scratch folder and lets drive `letter` name it.
// Returns the BIN file's path. Platform piece: on Windows it fails the test.
std::filesystem::path insert_disc(char letter, const std::vector<disc_image_track>& tracks, int first_track = 1);

// Tracks whose sectors carry disc_image_pattern marks.
disc_image_track pattern_track(uint32_t sectors, uint32_t disc_first_sector);

// Creates a 44-byte RIFF file at `path` (relative to the scratch folder).
void make_track_file(const std::string& path);

// The bytes of `count` sectors of a BIN file from `sector` on.
bytes bin_sectors(const std::filesystem::path& bin, uint32_t sector, uint32_t count);

// The mark disc_image_pattern gives disc sector `sector`.
uint32_t sector_mark(uint32_t sector);

// An opened input file, closed on destruction.
class input_file {
public:
    explicit input_file(const std::string& path);
    ~input_file();
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    int result() const { return result_; }
    AVFormatContext* context() const { return context_; }
    AVStream* stream() const { return context_->streams[0]; }

    // One packet: its result, and its bytes when the result is 0.
    int read(bytes* out = nullptr);
    // Packets until the first error; returns that error.
    int read_to_end(bytes& out);
    int seek(int64_t timestamp, int stream_index = 0, int flags = 0);

private:
    AVFormatContext* context_ = nullptr;
    int result_ = 0;
};

// Platform pieces behind the above (plugin_harness_posix.cpp or _win32.cpp).
// A new, empty folder of this process's own.
std::filesystem::path make_scratch_dir();
// The path to hand the platform's loader for the built cda.plg.
std::string cda_plugin_path();
