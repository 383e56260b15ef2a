// Running cdaconv as a child process and reading back what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_files.h"

struct program_run {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` and extra environment entries "NAME=value",
// standard output and error captured.
program_run run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {});

// A program started without waiting for it.
struct running_program {
    int pid = -1;
    std::string out_path, err_path;  // where its standard output and error go
};

// Starts `program` (searched on PATH when it has no slash) as run_program does.
running_program start_program(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment = {});
// Waits for it to end and collects what it wrote.
program_run finish_program(const running_program& child);

// A folder of its own under the test's temporary folder, emptied.
std::string fresh_folder(const std::string& name);

// A cdaconv test's own folders, emptied before it runs: `folder` for its
// inputs, `out` for what cdaconv writes.
class cdaconv_folders : public testing::Test {
protected:
    void SetUp() override;
    std::string folder, out;
};

// The whole of the file at `path`, as bytes.
std::string read_file_text(const std::string& path);

// zlib's CRC-32 of bytes FROM .. FROM+SIZE of `path`, by Python, in upper-case
// hex: a reference of none of the program's code.
std::string zlib_crc32(const std::string& path, size_t from, size_t size);

// The file names in `folder`, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

enum class sound_container { wav, wav_extensible, flac };

struct sound_file {
    sound_container container = sound_container::wav;
    int channels = 0;
    int sample_rate = 0;
    int bits_per_sample = 0;
    uint32_t channel_mask = 0;     // WAVE_FORMAT_EXTENSIBLE's speakers; 0 elsewhere
    std::vector<int16_t> samples;  // interleaved
};

// Reads a 16-bit WAV or FLAC file (sound_file_reader.cpp, none of the
// program's code); false when it is neither or is malformed.
bool read_sound_file(const std::string& path, sound_file& out);

// The bytes of 16-bit little-endian samples.
std::vector<uint8_t> sample_bytes(const std::vector<int16_t>& samples);
std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes);

// Signal-to-noise ratio of `actual` against `reference`, in dB.
double snr_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& actual);

