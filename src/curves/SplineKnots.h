#pragma once

#include <algorithm>
#include <cmath>

namespace karvex {

// What a spline answers where it has no value: outside its knots, or when it was given knots
// it cannot be built from.
constexpr float kSplineNoValue = -1.0f;

// A spline is built from at least 2 knots, every coordinate finite and the abscissas strictly
// increasing; anything else would divide by zero or leave segments that cannot be found.
inline bool validKnots(const float* xs, const float* ys, int n) {
    if (xs == nullptr || ys == nullptr || n < 2) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]) || (i > 0 && !(xs[i] > xs[i - 1]))) {
            return false;
        }
    }
    return true;
}

// A new array (released with delete[]) holding the n values; null for a null array or an n
// below 1.
inline float* copyValues(const float* values, int n) {
    if (values == nullptr || n < 1) {
        return nullptr;
    }
    float* copy = new float[n];
    std::copy(values, values + n, copy);
    return copy;
}

} // namespace karvex
