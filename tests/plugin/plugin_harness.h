// cda.plg as a converter meets it: loaded from its file into the stand-in
// framework, fed track files of BIN/CUE disc images that drive letters name
// (tests/support/test_disc.h puts them into the drives).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/framework_host.h"
#include "tests/support/test_disc.h"

using bytes = std::vector<uint8_t>;

// Loads the built cda.plg once per process (and the framework's own
// decoders); fails the calling test when it cannot.
void load_cda_plugin();

// A folder of this process's own, removed at the end; the process runs in it,
// so track files such as "Q:/Track01.cda" can be made as plain files.
const std::filesystem::path& scratch_dir();

// Creates a 44-byte RIFF file at `path` (relative to the scratch folder).
void make_track_file(const std::string& path);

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
    // One packet as the decoder is to get it (av_read_frame): a whole frame
    // on a stream the framework parses.
    int read_frame(bytes* out = nullptr);
    // Packets until the first error; returns that error.
    int read_to_end(bytes& out);
    int seek(int64_t timestamp, int stream_index = 0, int flags = 0);

private:
    AVFormatContext* context_ = nullptr;
    int result_ = 0;
};

// The path to hand the platform's loader for the built cda.plg (platform
// piece: plugin_harness_posix.cpp or plugin_harness_win32.cpp).
std::string cda_plugin_path();
