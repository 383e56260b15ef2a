// The conversion eight samples at a time with SSE2, which every x86-64 has
// (and the 32-bit Windows build asks for): cvtps2dq rounds as the MXCSR
// says, to nearest with halves to even, as lrint does; packssdw saturates.
#include "framework/codec/dts_pcm16.h"

#include <emmintrin.h>

namespace {

// Four samples times 32768, NaN as 0, held in [-32768, 32767] (cvtps2dq
// would make anything past the 32-bit range INT_MIN), rounded.
inline __m128i to_int32x4(const float* in)
{
    __m128 v = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(32768.0f));
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(v);
}

inline __m128i to_pcm16x8(const float* in)
{
    return _mm_packs_epi32(to_int32x4(in), to_int32x4(in + 4));
}

}  // namespace

void dts_block_to_pcm16(const float* planar, const int* source, int channels, int16_t* out)
{
    static_assert(kDtsBlockSamples % 8 == 0);
    if (channels == 2) {
        const float* left = planar + source[0] * kDtsBlockSamples;
        const float* right = planar + source[1] * kDtsBlockSamples;
        for (int i = 0; i < kDtsBlockSamples; i += 8) {
            const __m128i l = to_pcm16x8(left + i), r = to_pcm16x8(right + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8), _mm_unpackhi_epi16(l, r));
        }
        return;
    }
    alignas(16) int16_t channel[kDtsBlockSamples];
    for (int c = 0; c < channels; ++c) {
        const float* in = planar + source[c] * kDtsBlockSamples;
        for (int i = 0; i < kDtsBlockSamples; i += 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(channel + i), to_pcm16x8(in + i));
        for (int i = 0; i < kDtsBlockSamples; ++i)
            out[i * channels + c] = channel[i];
    }
}
