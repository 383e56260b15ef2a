// Median and spread of repeated measurements.
#pragma once

#include <algorithm>
#include <vector>

// Sorts its own copy of the values and reads the figures off it; an even count averages the middle
// two, so 1, 2, 4, 9 give 3, and no values give zeros.
struct bench_spread {
    double median = 0;
    double min = 0;
    double max = 0;
};

inline bench_spread bench_spread_of(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}
