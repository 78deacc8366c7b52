#pragma once

#include "KarvexRender.h"

#include <memory>

// Monotone cubic Hermite spline (Fritsch–Carlson tangents) through n knots. Below the first
// knot the first segment extends, above the last knot the last one. Knots it cannot be built
// from (a null array, fewer than 2 knots, a coordinate that is not finite, abscissas that do
// not strictly increase) are logged and leave the spline empty: every evaluation then yields
// -1.0.
class KARVEX_EXPORT MonotonicCubicSpline {
public:
    MonotonicCubicSpline(float* xs, float* ys, int n);
    virtual ~MonotonicCubicSpline();
    MonotonicCubicSpline(const MonotonicCubicSpline&) = delete;
    MonotonicCubicSpline& operator=(const MonotonicCubicSpline&) = delete;

    float interpolate(int x);

    // A new array (released with delete[]) holding the n values; null for a null array or an
    // n below 1.
    static float* copyOf(float* values, int n);

private:
    std::unique_ptr<float[]> x;
    std::unique_ptr<float[]> y;
    std::unique_ptr<float[]> m;
    int count = 0;
};
