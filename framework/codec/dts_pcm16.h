// libdca's samples of one block as the framework's 16-bit output.
#pragma once

#include <cstdint>

// Samples per channel in one block of libdca's output.
inline constexpr int kDtsBlockSamples = 256;

// libdca gives a block's samples as floats at full scale ±1, channel after
// channel. Writes them interleaved: out[i * channels + c] is sample i of
// libdca's channel source[c] times 32768, rounded to the nearest integer
// (halves to the even one), saturated to [-32768, 32767]; a NaN gives 0.
void dts_block_to_pcm16(const float* planar, const int* source, int channels, int16_t* out);
