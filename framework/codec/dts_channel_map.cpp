// libdca's channel arrangements and the speakers they carry, in the order
// the output wants them.
#include "framework/codec/dts_channel_map.h"

#include "abi/framework.h"

extern "C" {
#include <dca.h>
}

namespace {

// Speaker of each channel libdca delivers for an output arrangement, in its
// delivery order (the stream's: centre first where there is one).
struct arrangement {
    int channels;
    uint64_t speaker[5];
};

constexpr arrangement kArrangements[] = {
    {1, {CH_FRONT_CENTER}},                                                   // DCA_MONO
    {2, {CH_FRONT_LEFT, CH_FRONT_RIGHT}},                                     // DCA_CHANNEL
    {2, {CH_FRONT_LEFT, CH_FRONT_RIGHT}},                                     // DCA_STEREO
    {2, {CH_FRONT_LEFT, CH_FRONT_RIGHT}},                                     // DCA_STEREO_SUMDIFF
    {2, {CH_FRONT_LEFT, CH_FRONT_RIGHT}},                                     // DCA_STEREO_TOTAL
    {3, {CH_FRONT_CENTER, CH_FRONT_LEFT, CH_FRONT_RIGHT}},                    // DCA_3F
    {3, {CH_FRONT_LEFT, CH_FRONT_RIGHT, CH_BACK_CENTER}},                     // DCA_2F1R
    {4, {CH_FRONT_CENTER, CH_FRONT_LEFT, CH_FRONT_RIGHT, CH_BACK_CENTER}},    // DCA_3F1R
    {4, {CH_FRONT_LEFT, CH_FRONT_RIGHT, CH_SIDE_LEFT, CH_SIDE_RIGHT}},        // DCA_2F2R
    {5, {CH_FRONT_CENTER, CH_FRONT_LEFT, CH_FRONT_RIGHT, CH_SIDE_LEFT, CH_SIDE_RIGHT}},  // DCA_3F2R
};

}  // namespace

bool dts_channel_map_for(int output_flags, dts_channel_map* map)
{
    const int mode = output_flags & DCA_CHANNEL_MASK;
    if (mode < 0 || mode > DCA_3F2R)
        return false;
    const arrangement& a = kArrangements[mode];
    uint64_t speaker[kDtsMaxChannels];
    int n = 0;
    for (; n < a.channels; ++n)
        speaker[n] = a.speaker[n];
    if (output_flags & DCA_LFE)
        speaker[n++] = CH_LOW_FREQUENCY;

    map->channels = n;
    map->layout = 0;
    for (int i = 0; i < n; ++i) {
        map->layout |= speaker[i];
        // Insert channel i at its place among those already ordered.
        int j = i;
        while (j > 0 && speaker[map->source[j - 1]] > speaker[i]) {
            map->source[j] = map->source[j - 1];
            --j;
        }
        map->source[j] = i;
    }
    return true;
}
