/*
 * Solves for the coefficients once, in the constructor, and afterwards only looks up a segment and
 * evaluates it. Rejected knots leave both counts at 0, so interpolate returns before it reads an
 * array.
 */
#include "curves/CubicSpline.h"

#include "base/Log.h"
#include "curves/SplineKnots.h"

#include <vector>

CubicSpline::CubicSpline(float* xs, float* ys, int n) {
    if (!karvex::validKnots(xs, ys, n)) {
        KLOGE("CubicSpline: needs at least 2 finite knots with strictly increasing x; the "
              "spline is empty");
        return;
    }
    const int segments = n - 1;
    std::vector<float> h(segments);
    for (int i = 0; i < segments; ++i) {
        h[i] = xs[i + 1] - xs[i];
    }
    std::vector<float> alpha(n, 0.0f);
    for (int i = 1; i < segments; ++i) {
        alpha[i] = (3.0f / h[i]) * (ys[i + 1] - ys[i]) - (3.0f / h[i - 1]) * (ys[i] - ys[i - 1]);
    }
    std::vector<float> mu(n, 0.0f);
    std::vector<float> z(n, 0.0f);
    // Forward elimination of the tridiagonal system for c. The zeros at both ends make the spline
    // natural; with 2 knots the loop does not run and a straight line results.
    for (int i = 1; i < segments; ++i) {
        const float l = 2.0f * (xs[i + 1] - xs[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l;
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l;
    }
    std::vector<float> cs(n, 0.0f);
    std::vector<float> bs(segments);
    std::vector<float> ds(segments);
    for (int j = segments - 1; j >= 0; --j) {
        cs[j] = z[j] - mu[j] * cs[j + 1];
        bs[j] = (ys[j + 1] - ys[j]) / h[j] - h[j] * (cs[j + 1] + 2.0f * cs[j]) / 3.0f;
        ds[j] = (cs[j + 1] - cs[j]) / (3.0f * h[j]);
    }
    x.reset(copyOf(xs, n));
    a.reset(copyOf(ys, segments));
    b.reset(copyOf(bs.data(), segments));
    c.reset(copyOf(cs.data(), segments));
    d.reset(copyOf(ds.data(), segments));
    knotCount = n;
    segmentCount = segments;
}

CubicSpline::~CubicSpline() = default;

float CubicSpline::interpolate(int value) {
    const float at = static_cast<float>(value);
    // Searches downward for the last knot not above the value. With knots 0, 10 and 20, a value of
    // 10 falls into segment 1 with t = 0, while 20 finds knot 2, which starts no segment.
    int i = knotCount - 1;
    while (i >= 0 && x[i] > at) {
        --i;
    }
    if (i < 0 || i >= segmentCount) {
        return karvex::kSplineNoValue;
    }
    const float t = at - x[i];
    return a[i] + b[i] * t + c[i] * t * t + d[i] * t * t * t;
}

float* CubicSpline::copyOf(float* values, int n) {
    return karvex::copyValues(values, n);
}
