// FLAC files through libFLAC at compression level 5, encoded on every
// processor (flac_segment_encoder.h): 16-bit samples, the STREAMINFO MD5 of
// the decoded samples, a seek table and Vorbis comments
// (audio_output::tag) written into the file when it is finished, padding
// left behind them; a layout with a channel mask gets
// WAVEFORMATEXTENSIBLE_CHANNEL_MASK.
#pragma once

#include <memory>
#include <string>

#include "cdaconv/output/output.h"

// Encodes on one worker a processor (CDA_FLAC_WORKERS sets another count).
std::unique_ptr<audio_output> flac_output_create(const char* path, const audio_format& format, std::string& error);
// Encodes on `workers` threads; with one, on the caller's thread alone.
std::unique_ptr<audio_output> flac_output_create(const char* path, const audio_format& format, unsigned workers,
                                                 std::string& error);
