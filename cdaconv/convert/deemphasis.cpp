#include "cdaconv/convert/deemphasis.h"

#include <algorithm>
#include <cmath>

namespace {

// A first-order filter y = g (x - q x[-1]) + p y[-1] whose magnitude was
// fitted at 44.1 kHz to the analogue curve's, against 100 Hz: within
// 0.05 dB of it up to 16 kHz, and between -9.04 and -9.39 dB above. (The
// bilinear transform of the analogue filter, poles and zeros unwarped,
// lies 1 dB below the curve at 16 kHz.)
constexpr double deemphasis_pole = 0.63;
constexpr double deemphasis_zero = 0.19835113525390624;
constexpr double deemphasis_gain = (1 - deemphasis_pole) / (1 - deemphasis_zero);  // 0 dB at DC

}  // namespace

void deemphasis_filter::apply(int16_t* samples, size_t frames)
{
    const size_t channels = last_in_.size();
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) {
            int16_t& s = samples[f * channels + c];
            const double x = s;
            const double y = deemphasis_gain * (x - deemphasis_zero * last_in_[c]) + deemphasis_pole * last_out_[c];
            last_in_[c] = x;
            last_out_[c] = y;
            s = static_cast<int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
        }
}
