// The de-emphasis filter measured as a meter would: sine tones through it,
// their level against the 50/15 us analogue curve's, |H(f)|^2 =
// (1 + (2 pi f 15us)^2) / (1 + (2 pi f 50us)^2).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cdaconv/convert/deemphasis.h"

namespace {

double analogue_db(double f)
{
    const double w = 2 * std::numbers::pi * f;
    return 10 * std::log10((1 + std::pow(w * 15e-6, 2)) / (1 + std::pow(w * 50e-6, 2)));
}

// The RMS level in dB of a stereo sine of `f` Hz through the filter, after
// a second for it to settle; both channels must agree.
double filtered_db(double f)
{
    constexpr size_t frames = 3 * 44100;
    std::vector<int16_t> samples(2 * frames);
    for (size_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * f * double(i) / 44100)));
    deemphasis_filter filter(2);
    // In pieces of odd sizes: the state goes on from one call to the next.
    for (size_t at = 0; at < frames; at += 1001)
        filter.apply(samples.data() + 2 * at, std::min<size_t>(1001, frames - at));
    double left = 0, right = 0;
    for (size_t i = 44100; i < frames; ++i) {
        left += double(samples[2 * i]) * samples[2 * i];
        right += double(samples[2 * i + 1]) * samples[2 * i + 1];
    }
    EXPECT_EQ(left, right);
    return 10 * std::log10(left / double(frames - 44100));
}

TEST(deemphasis, follows_the_analogue_curve)
{
    const double at_100 = filtered_db(100);
    for (double f : {1000.0, 3183.0, 5000.0, 8000.0, 10610.0, 12000.0, 14000.0, 16000.0}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(filtered_db(f) - at_100, analogue_db(f) - analogue_db(100), 0.5);
    }
    EXPECT_NEAR(filtered_db(16000) - at_100, -9.0, 0.5);
    for (double f : {17000.0, 18500.0, 20000.0, 21500.0}) {
        SCOPED_TRACE(f);
        EXPECT_LE(filtered_db(f) - at_100, -9.0);
        EXPECT_GE(filtered_db(f) - at_100, -10.5);
    }
    // Low tones pass at their level.
    EXPECT_NEAR(at_100, 20 * std::log10(12000 / std::sqrt(2.0)), 0.05);
}

TEST(deemphasis, full_scale_saturates_and_never_wraps)
{
    // Full scale held, then flipped to the other end: the output stays at
    // the ends of the 16-bit range and moves monotonically between them.
    std::vector<int16_t> samples;
    for (int i = 0; i < 200; ++i)
        samples.push_back(i < 100 ? 32767 : -32768);
    deemphasis_filter filter(1);
    filter.apply(samples.data(), samples.size());
    EXPECT_EQ(samples[99], 32767);
    EXPECT_EQ(samples[199], -32768);
    for (size_t i = 101; i < samples.size(); ++i)
        EXPECT_LE(samples[i], samples[i - 1]) << i;
    for (size_t i = 1; i < 100; ++i)
        EXPECT_GE(samples[i], samples[i - 1]) << i;
}

}  // namespace
