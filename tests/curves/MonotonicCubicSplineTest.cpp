/*
 * Checks the monotone cubic spline against a double-precision reference, then its flat segments,
 * its refusal of unusable knots and its array copy helper. Each spline is built from raw arrays
 * plus a count and then queried at whole x values. Rejected input shows in two ways, a constant
 * result of -1 and one recorded error, so the log is cleared before each such build.
 */
#include "curves/MonotonicCubicSpline.h"

#include "LogRecorder.h"
#include "SplineReference.h"

#include <gtest/gtest.h>

#include <limits>

namespace karvex::test {
namespace {

const int kError = 6; // KARVEX_LOG_ERROR
// Single-precision tangents against the double reference, in output units (levels).
const double kTolerance = 0.01;

// The hue-band abscissas with ordinates that rise, fall, stay flat and jump, so that the
// tangent pull-back and the flat-segment rule both take part.
const Knots kBands[] = {
    {{0, 30, 60, 90, 180, 240, 270, 300, 360},
     {127.5f, 255, 0, 127.5f, 127.5f, 200, 60, 30, 127.5f}},
    {{0, 30, 60, 90, 180, 240, 270, 300, 360}, {0, 10, 20, 250, 251, 252, 253, 254, 255}},
    {{0, 30, 60, 90, 180, 240, 270, 300, 360},
     {127.5f, 127.5f, 255, 127.5f, 127.5f, 127.5f, 127.5f, 127.5f, 127.5f}},
    {{0, 100}, {40, -20}},
};

TEST(MonotonicCubicSplineTest, MatchesTheFritschCarlsonSplineAndExtendsItsEndSegments) {
    for (Knots knots : kBands) {
        MonotonicCubicSpline spline(knots.xs.data(), knots.ys.data(), int(knots.xs.size()));
        const MonotoneSplineReference reference(knots);
        // Running 30 units past both ends covers extrapolation: the two-knot band has slope -0.6,
        // so it must give 58 at -30 and -38 at 130, with no clamping to the end ordinates.
        for (int x = -30; x <= int(knots.xs.back()) + 30; ++x) {
            ASSERT_NEAR(spline.interpolate(x), reference.at(x), kTolerance) << "x = " << x;
        }
        for (size_t k = 0; k < knots.xs.size(); ++k) {
            EXPECT_FLOAT_EQ(spline.interpolate(int(knots.xs[k])), knots.ys[k]) << "knot " << k;
        }
    }
}

TEST(MonotonicCubicSplineTest, StaysFlatBetweenEqualKnots) {
    Knots knots = kBands[2];
    MonotonicCubicSpline spline(knots.xs.data(), knots.ys.data(), int(knots.xs.size()));
    // The secants beside knot 30 are 0 and 4.25. Their mean, 2.125, would bend the curve below
    // 127.5 before the knot, so the tangent there has to be zero.
    for (int x = 0; x <= 30; ++x) {
        ASSERT_FLOAT_EQ(spline.interpolate(x), 127.5f) << x;
    }
    for (int x = 90; x <= 360; ++x) {
        ASSERT_FLOAT_EQ(spline.interpolate(x), 127.5f) << x;
    }
}

TEST(MonotonicCubicSplineTest, KnotsItCannotBuildFromLeaveItEmpty) {
    struct Case {
        const char* what;
        Knots knots;
        // Passed apart from the vectors' size, so that "no knots" can give a count of 0 with valid
        // pointers.
        int n;
        bool nullXs;
        bool nullYs;
    };
    const Case cases[] = {
        {"null abscissas", {{0, 360}, {0, 255}}, 2, true, false},
        {"null ordinates", {{0, 360}, {0, 255}}, 2, false, true},
        {"one knot", {{0}, {0}}, 1, false, false},
        {"no knots", {{0}, {0}}, 0, false, false},
        {"repeated x", {{0, 30, 30, 360}, {0, 50, 60, 255}}, 4, false, false},
        {"decreasing x", {{0, 90, 60, 360}, {0, 100, 50, 255}}, 4, false, false},
        {"NaN y",
         {{0, 90, 360}, {0, std::numeric_limits<float>::quiet_NaN(), 255}},
         3,
         false,
         false},
    };
    for (Case c : cases) {
        LogRecorder::clear();
        MonotonicCubicSpline spline(c.nullXs ? nullptr : c.knots.xs.data(),
                                    c.nullYs ? nullptr : c.knots.ys.data(), c.n);
        for (int x = -2; x < 400; ++x) {
            ASSERT_EQ(spline.interpolate(x), -1.0f) << c.what << " at " << x;
        }
        EXPECT_EQ(LogRecorder::countPrefix("MonotonicCubicSpline: "), 1u) << c.what;
        // Stops the test here on a mismatch, since the next line indexes the first entry.
        ASSERT_EQ(LogRecorder::lines().size(), 1u) << c.what;
        EXPECT_EQ(LogRecorder::lines()[0].priority, kError) << c.what;
    }
}

TEST(MonotonicCubicSplineTest, CopyOfMakesAnIndependentArray) {
    float values[] = {4, 5};
    float* copy = MonotonicCubicSpline::copyOf(values, 2);
    ASSERT_NE(copy, nullptr);
    // Changing the source after the copy would show through if both shared storage.
    values[1] = 0;
    EXPECT_EQ(copy[0], 4.0f);
    EXPECT_EQ(copy[1], 5.0f);
    // The caller owns the returned array and must free it with the array form of delete.
    delete[] copy;
    EXPECT_EQ(MonotonicCubicSpline::copyOf(nullptr, 2), nullptr);
    EXPECT_EQ(MonotonicCubicSpline::copyOf(values, 0), nullptr);
}

} // namespace
} // namespace karvex::test
