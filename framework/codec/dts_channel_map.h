// Where each channel libdca decodes goes in the framework's output: libdca
// delivers a frame's channels in the stream's order (centre first, LFE last),
// the output interleaves them in WAVE_FORMAT_EXTENSIBLE's order (ascending
// speaker bit).
#pragma once

#include <cstdint>

inline constexpr int kDtsMaxChannels = 6;

struct dts_channel_map {
    int channels;
    uint64_t layout;                // the CH_* bits of the speakers present
    int source[kDtsMaxChannels];    // output channel c is libdca's source[c]
};

// The map for the arrangement dca_frame reports in `output_flags`; false for
// an arrangement libdca does not define.
bool dts_channel_map_for(int output_flags, dts_channel_map* map);
