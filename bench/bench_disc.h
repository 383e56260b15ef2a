// The disc images the benchmarks rip: one audio track of music-like PCM.
#pragma once

#include <cstdint>
#include <string>

// Writes `cue_path` and its BIN file: one track of `sectors` sectors of
// chords, a bass line and noise, different in every sector. Returns an
// empty string or what failed.
std::string bench_write_disc(const std::string& cue_path, uint32_t sectors);

// The BIN file beside a CUE sheet written by bench_write_disc.
std::string bench_bin_path(const std::string& cue_path);

// Reads the whole file once so its pages are in memory; false when it cannot.
bool bench_warm_file(const std::string& path, uint64_t& bytes);
