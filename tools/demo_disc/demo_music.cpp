#include "tools/demo_disc/demo_music.h"

#include <algorithm>
#include <cmath>

#include "platform/cd_geometry.h"

namespace {

constexpr double demo_rate = cd_sample_rate;
constexpr double demo_pi = 3.14159265358979323846;

double demo_frequency(int midi_note)
{
    return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
}

// A plucked, slightly bright tone: four partials, each decaying faster than
// the one below it.
double demo_tone(double frequency, double t)
{
    double sum = 0;
    for (int partial = 1; partial <= 4; ++partial)
        sum += std::sin(2 * demo_pi * frequency * partial * t) * std::exp(-t * (1.5 + partial)) / partial;
    return sum;
}

// Attack of 15 ms, then the tone's own decay.
double demo_attack(double t)
{
    return std::min(1.0, t / 0.015);
}

struct demo_noise {
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / double(1u << 23) - 1.0;
    }
};

}  // namespace

std::vector<int16_t> demo_render(const demo_piece& piece, uint32_t frames)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    demo_noise noise{piece.noise_seed};
    const double total = frames / demo_rate;
    const double eighth = piece.seconds_per_chord / 8;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = i / demo_rate;
        const int index = static_cast<int>(t / piece.seconds_per_chord);
        const double in_chord = t - index * piece.seconds_per_chord;
        const int root = piece.chord_roots[index % piece.chords];
        const int third = piece.chord_minor[index % piece.chords] ? 3 : 4;
        const int notes[3] = {root, root + third, root + 7};

        // The chord, struck at its start; voices spread across the stereo field.
        double left = 0, right = 0;
        for (int v = 0; v < 3; ++v) {
            const double s = demo_attack(in_chord) * demo_tone(demo_frequency(notes[v]), in_chord) * 0.16;
            left += s * (1.0 - 0.3 * v);
            right += s * (0.4 + 0.3 * v);
        }
        // Bass on the root, an octave down, on every half of the chord.
        const double in_half = std::fmod(in_chord, piece.seconds_per_chord / 2);
        const double bass = demo_attack(in_half) * demo_tone(demo_frequency(root - 12), in_half) * 0.22;
        // Arpeggio on eighths, up through the chord and an octave above.
        const int step = static_cast<int>(in_chord / eighth);
        const double in_step = in_chord - step * eighth;
        const int arp_note = notes[step % 3] + 12 * (1 + step / 3 % 2);
        const double arp = demo_attack(in_step) * demo_tone(demo_frequency(arp_note), in_step) * 0.09;
        // A soft noise burst on each eighth, like a brushed cymbal.
        const double hat = noise.next() * std::exp(-in_step * 60.0) * 0.05;
        const double hiss = noise.next() * 0.004;

        double fade = 1.0;
        if (piece.fade_out_seconds > 0 && t > total - piece.fade_out_seconds)
            fade = std::max(0.0, (total - t) / piece.fade_out_seconds);
        left = (left + bass + arp * 0.4 + hat * 0.7 + hiss) * fade;
        right = (right + bass + arp * 0.8 + hat + hiss) * fade;
        out[2 * i] = static_cast<int16_t>(std::lround(std::clamp(left, -1.0, 1.0) * 32000));
        out[2 * i + 1] = static_cast<int16_t>(std::lround(std::clamp(right, -1.0, 1.0) * 32000));
    }
    return out;
}
