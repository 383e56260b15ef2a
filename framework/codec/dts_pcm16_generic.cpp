// The conversion sample by sample, for processors without SSE2.
#include "framework/codec/dts_pcm16.h"

#include <cmath>

namespace {

int16_t to_pcm16(float sample)
{
    const float v = sample * 32768.0f;
    // A NaN fails both range tests below and would reach lrint, whose result for it is
    // unspecified.
    if (std::isnan(v))
        return 0;
    // Full scale 1.0 scales to 32768, one past int16_t, so the limits apply before the narrowing
    // cast.
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(std::lrint(v));
}

}  // namespace

void dts_block_to_pcm16(const float* planar, const int* source, int channels, int16_t* out)
{
    for (int c = 0; c < channels; ++c) {
        const float* in = planar + source[c] * kDtsBlockSamples;
        for (int i = 0; i < kDtsBlockSamples; ++i)
            out[i * channels + c] = to_pcm16(in[i]);
    }
}
