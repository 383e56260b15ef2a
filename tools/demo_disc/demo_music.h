// Music-like test signals for the demo disc: chords of harmonic tones under
// note envelopes, a bass line, an arpeggio and a little noise.
#pragma once

#include <cstdint>
#include <vector>

struct demo_piece {
    const int* chord_roots;   // MIDI note of each chord's root
    const bool* chord_minor;  // minor or major triad
    int chords;
    double seconds_per_chord;
    double fade_out_seconds;  // at the end of the piece
    uint32_t noise_seed;
};

// `frames` stereo sample frames, interleaved 16-bit, at 44,100 Hz.
std::vector<int16_t> demo_render(const demo_piece& piece, uint32_t frames);
