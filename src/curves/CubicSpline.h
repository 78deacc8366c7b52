#pragma once

#include "KarvexRender.h"

#include <memory>

// Natural cubic spline through n knots: segment i covers [x[i], x[i+1]) as
// a[i] + b[i]·t + c[i]·t² + d[i]·t³ with t = x - x[i], and the second derivative is 0 at both
// ends. Knots it cannot be built from (a null array, fewer than 2 knots, a coordinate that is
// not finite, abscissas that do not strictly increase) are logged and leave the spline empty:
// every evaluation then yields -1.0.
class KARVEX_EXPORT CubicSpline {
public:
    CubicSpline(float* xs, float* ys, int n);
    virtual ~CubicSpline();
    CubicSpline(const CubicSpline&) = delete;
    CubicSpline& operator=(const CubicSpline&) = delete;

    // The value at x, or -1.0 before the first knot, at or after the last one, and when empty.
    float interpolate(int x);

    // A new array (released with delete[]) holding the n values; null for a null array or an
    // n below 1.
    static float* copyOf(float* values, int n);

private:
    std::unique_ptr<float[]> x;
    std::unique_ptr<float[]> a;
    std::unique_ptr<float[]> b;
    std::unique_ptr<float[]> c;
    std::unique_ptr<float[]> d;
    int knotCount = 0;
    int segmentCount = 0;
};
