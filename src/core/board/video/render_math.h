// Number conversions the video code shares.
#pragma once

#include <limits>

// Truncation toward zero that stays defined for any float the game or the
// projection may produce: values beyond int give the nearest int, NaN gives 0.
inline int trunc_to_int(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
