#include "framework/format/rescale.h"

#include <cmath>

int64_t rescale(int64_t a, int64_t b, int64_t c)
{
    if (b > UINT32_MAX || c > UINT32_MAX)
        return static_cast<int64_t>(std::llround(static_cast<long double>(a) * b / c));
    // The magnitude in unsigned arithmetic, so INT64_MIN has one too; a
    // result beyond 64 bits wraps, as the library's does.
    const bool negative = a < 0;
    const uint64_t m = negative ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const uint64_t ub = static_cast<uint64_t>(b), uc = static_cast<uint64_t>(c);
    const uint64_t q = m / uc, r = m % uc;
    const uint64_t magnitude = q * ub + (r * ub + uc / 2) / uc;
    return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}
