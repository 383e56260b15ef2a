// The de-emphasis of CD audio recorded with pre-emphasis (the track's control
// bit 0x01): the 50/15 us shelf, H(s) = (1 + s * 15 us) / (1 + s * 50 us),
// which takes 0 dB at low frequencies down to -9.0 dB at 16 kHz and towards
// -10.5 dB above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class deemphasis_filter {
public:
    explicit deemphasis_filter(int channels) : last_in_(size_t(channels)), last_out_(size_t(channels)) {}

    // Filters `frames` interleaved frames of 44.1 kHz 16-bit samples in
    // place, carrying each channel's state from the call before; results
    // are rounded and saturated to 16 bits.
    void apply(int16_t* samples, size_t frames);

private:
    std::vector<double> last_in_, last_out_;
};
