// Frame-time statistics shared by the headless player and the benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace flashscr {

// The p-quantile (p in 0..1) of the values, by the nearest rank: the value at index
// round(p * (n - 1)) of the sorted values. 0 for no values.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    p = std::clamp(p, 0.0, 1.0);
    size_t i = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

}  // namespace flashscr
