// The disc images the benchmarks rip: one audio track of music-like PCM.
#pragma once

#include <cstdint>
#include <string>

// Writes `cue_path` and its BIN file: one track of `sectors` sectors of
// chords, a bass line and noise, different in every sector. Returns an
// empty string or what failed.
std::string bench_write_disc(const std::string& cue_path, uint32_t sectors);

// Writes `cue_path`, a cue sheet that cuts the BIN file of the cue sheet
// `image_cue` (of `sectors` sectors, written by bench_write_disc) into
// `tracks` tracks of lengths between about 2 and 8 minutes, as an album's.
std::string bench_write_album_cue(const std::string& cue_path, const std::string& image_cue, uint32_t sectors,
                                  int tracks);

// The BIN file beside a CUE sheet written by bench_write_disc.
std::string bench_bin_path(const std::string& cue_path);

// Reads the whole file once so its pages are in memory; false when it cannot.
bool bench_warm_file(const std::string& path, uint64_t& bytes);
