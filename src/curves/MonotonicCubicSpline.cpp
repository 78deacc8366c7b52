/*
 * Fits a smooth curve through knots by fixing one slope per knot at construction, so an evaluation
 * only finds a segment and blends its two end values and slopes. The constructor averages
 * neighbouring secants into tangents, zeroes those beside flat segments, shortens steep ones, and
 * stores them with copies of the knots. The count stays 0 when the knots are rejected, which is
 * how interpolate knows that the arrays are unset.
 */
#include "curves/MonotonicCubicSpline.h"

#include "base/Log.h"
#include "curves/SplineKnots.h"

#include <cmath>
#include <vector>

namespace {

// Tangents whose ratios to the secant lie outside the circle of this squared radius are
// pulled back onto it, which keeps the segment monotone.
const float kMonotoneRadiusSquared = 9.0f;

} // namespace

MonotonicCubicSpline::MonotonicCubicSpline(float* xs, float* ys, int n) {
    if (!karvex::validKnots(xs, ys, n)) {
        KLOGE("MonotonicCubicSpline: needs at least 2 finite knots with strictly increasing x; "
              "the spline is empty");
        return;
    }
    const int segments = n - 1;
    std::vector<float> delta(segments);
    for (int k = 0; k < segments; ++k) {
        delta[k] = (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]);
    }
    std::vector<float> tangents(n);
    tangents[0] = delta[0];
    for (int k = 1; k < segments; ++k) {
        tangents[k] = 0.5f * (delta[k - 1] + delta[k]);
    }
    tangents[n - 1] = delta[segments - 1];
    for (int k = 0; k < segments; ++k) {
        // Equal end values with zero end slopes make the cubic constant here. The later ratios
        // also skip a zero secant, which they would divide by.
        if (delta[k] == 0.0f) {
            tangents[k] = 0.0f;
            tangents[k + 1] = 0.0f;
        }
    }
    // Every segment's ratios are taken from the tangents as they stand here, before any of
    // them is pulled back.
    std::vector<float> alpha(segments, 0.0f);
    std::vector<float> beta(segments, 0.0f);
    std::vector<float> tau(segments, 0.0f);
    std::vector<float> s(segments);
    for (int k = 0; k < segments; ++k) {
        if (delta[k] != 0.0f) {
            alpha[k] = tangents[k] / delta[k];
            beta[k] = tangents[k + 1] / delta[k];
        }
        s[k] = alpha[k] * alpha[k] + beta[k] * beta[k];
        const float root = std::sqrt(s[k]);
        tau[k] = root == 0.0f ? 0.0f : 3.0f / root;
    }
    for (int k = 0; k < segments; ++k) {
        // Ratios 4 and 3 give s = 25 and tau = 0.6, so the tangents become 2.4 and 1.8 times the
        // secant, and 2.4² + 1.8² = 9.
        if (s[k] > kMonotoneRadiusSquared) {
            tangents[k] = tau[k] * alpha[k] * delta[k];
            tangents[k + 1] = tau[k] * beta[k] * delta[k];
        }
    }
    x.reset(copyOf(xs, n));
    y.reset(copyOf(ys, n));
    m.reset(copyOf(tangents.data(), n));
    count = n;
}

MonotonicCubicSpline::~MonotonicCubicSpline() = default;

float MonotonicCubicSpline::interpolate(int value) {
    if (count < 2) {
        return karvex::kSplineNoValue;
    }
    const float at = static_cast<float>(value);
    // Searching down from the last segment and stopping at 0 gives inputs beyond either end a
    // segment too; t then falls outside 0 to 1.
    int k = count - 2;
    while (k > 0 && x[k] > at) {
        --k;
    }
    const float h = x[k + 1] - x[k];
    const float t = (at - x[k]) / h;
    const float t2 = t * t;
    const float t3 = t2 * t;
    return y[k] * (2.0f * t3 - 3.0f * t2 + 1.0f) + h * m[k] * (t3 - 2.0f * t2 + t) +
           y[k + 1] * (3.0f * t2 - 2.0f * t3) + h * m[k + 1] * (t3 - t2);
}

float* MonotonicCubicSpline::copyOf(float* values, int n) {
    return karvex::copyValues(values, n);
}
