// Time in one unit read in another, as the library's av_rescale rounds it.
#pragma once

#include <stdint.h>

// a × b / c, rounded to the nearest, halves away from zero; b and c are
// positive. Exact while b and c fit 32 bits; beyond that, as near as a long
// double comes.
int64_t rescale(int64_t a, int64_t b, int64_t c);
