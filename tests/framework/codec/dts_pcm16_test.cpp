// The DTS decoder's float-to-16-bit conversion against the plain formula:
// times 32768, halves rounded to even, saturated, NaN as 0; and each output
// channel taken from its source channel. The same cases run over the SSE2
// and the sample-by-sample variant.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "framework/codec/dts_pcm16.h"

namespace {

int16_t reference(float sample)
{
    const double v = static_cast<double>(sample) * 32768.0;
    if (std::isnan(v))
        return 0;
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    const double below = std::floor(v);
    const double rest = v - below;
    double r = rest > 0.5 ? below + 1 : below;
    if (rest == 0.5)
        r = std::fmod(below, 2.0) == 0 ? below : below + 1;
    return static_cast<int16_t>(r);
}

// Values at the rounding and saturation edges, as samples of full scale ±1.
std::vector<float> edge_values()
{
    constexpr float lsb = 1.0f / 32768.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {0.0f, -0.0f, 0.5f * lsb, -0.5f * lsb, 1.5f * lsb, -1.5f * lsb, 2.5f * lsb,
                            -2.5f * lsb, 0.49999997f * lsb, 0.50000006f * lsb, 1000.5f * lsb, -1001.5f * lsb,
                            32766.5f * lsb, 32767.0f * lsb, 32767.49f * lsb, 32767.5f * lsb, 1.0f, -1.0f,
                            -32767.5f * lsb, -32768.5f * lsb, 1.0000001f, -1.0000001f, 2.0f, -2.0f, 65536.0f,
                            -65536.0f, 1e10f, -1e10f, 3e38f, -3e38f, inf, -inf, nan, -nan,
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min()};
    // And samples of every size, seeded.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> within(-1.1f, 1.1f);
    for (int i = 0; i < 400; ++i)
        v.push_back(within(random));
    return v;
}

struct channel_case {
    const char* name;
    std::vector<int> source;
    int planar_channels;
};

class dts_pcm16 : public testing::TestWithParam<channel_case> {};

TEST_P(dts_pcm16, rounds_saturates_and_interleaves_as_the_formula)
{
    const channel_case& c = GetParam();
    const std::vector<float> values = edge_values();
    const int channels = static_cast<int>(c.source.size());
    // Each value goes through every lane: consecutive blocks shift the
    // values by one place, each channel by a few more.
    for (size_t shift = 0; shift < 9; ++shift) {
        std::vector<float> planar(static_cast<size_t>(c.planar_channels) * kDtsBlockSamples);
        for (size_t i = 0; i < planar.size(); ++i)
            planar[i] = values[(i * 5 + shift) % values.size()];
        std::vector<int16_t> out(static_cast<size_t>(channels) * kDtsBlockSamples, 0x5A5A);
        dts_block_to_pcm16(planar.data(), c.source.data(), channels, out.data());
        for (int i = 0; i < kDtsBlockSamples; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                const float in = planar[static_cast<size_t>(c.source[ch] * kDtsBlockSamples + i)];
                ASSERT_EQ(out[static_cast<size_t>(i * channels + ch)], reference(in))
                    << "sample " << i << " channel " << ch << " of " << in << " (" << in * 32768.0f << ")";
            }
    }
}

INSTANTIATE_TEST_SUITE_P(maps, dts_pcm16,
                         testing::Values(channel_case{"mono", {0}, 1}, channel_case{"stereo", {0, 1}, 2},
                                         channel_case{"stereo_swapped", {1, 0}, 2},
                                         channel_case{"three_of_four", {2, 0, 3}, 4},
                                         channel_case{"surround", {1, 2, 0, 5, 3, 4}, 6}),
                         [](const testing::TestParamInfo<channel_case>& p) { return p.param.name; });

}  // namespace
