// FLAC files through libFLAC: 16-bit samples, the STREAMINFO MD5 of the
// decoded samples, and Vorbis comments (audio_output::tag) written into
// the file when it is finished; a layout with a channel mask gets
// WAVEFORMATEXTENSIBLE_CHANNEL_MASK.
#pragma once

#include <memory>
#include <string>

#include "cdaconv/output/output.h"

std::unique_ptr<audio_output> flac_output_create(const char* path, const audio_format& format, std::string& error);
