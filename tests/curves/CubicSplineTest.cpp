/*
 * Compares the spline with a double-precision natural spline at each whole level between the end
 * knots, then feeds it knots it has to refuse. Outside its range, and at every level when it was
 * refused, the spline answers -1, so the tests probe just beyond both ends as well as inside.
 * Refusals are also checked through the log recorder, which is cleared before each case. The last
 * test covers the array copy and who frees it.
 */
#include "curves/CubicSpline.h"

#include "LogRecorder.h"
#include "SplineReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace karvex::test {
namespace {

const int kError = 6; // KARVEX_LOG_ERROR
// Single-precision coefficients against the double reference, in output units (levels).
const double kTolerance = 0.01;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Curves of the kinds a tone adjustment uses: a line, an S-curve, knots inside the range,
// uneven spacing with overshoot, fractional knots.
const Knots kCurves[] = {
    {{0, 255}, {0, 255}},
    {{0, 64, 128, 192, 255}, {0, 40, 128, 215, 255}},
    {{20, 100, 230}, {30, 160, 240}},
    {{0, 10, 40, 80, 255}, {0, 90, 250, 10, 255}},
    {{0.5f, 99.7f, 254.5f}, {10.3f, 120.2f, 250.9f}},
};

TEST(CubicSplineTest, MatchesTheNaturalSplineBetweenItsKnots) {
    // Taken by value, so data() gives pointers to non-const floats and the shared table stays as
    // it is.
    for (Knots knots : kCurves) {
        CubicSpline spline(knots.xs.data(), knots.ys.data(), int(knots.xs.size()));
        const NaturalSplineReference reference(knots);
        const int first = int(std::ceil(knots.xs.front()));
        // The range is half open. Knots from 0.5 to 254.5 give first = 1 and last = 255, so levels
        // 1 to 254 have values; a last knot at exactly 255 also gives last = 255, and that knot
        // itself has no value.
        const int last = int(std::ceil(knots.xs.back())); // first level with no value
        for (int x = first; x < last; ++x) {
            ASSERT_NEAR(spline.interpolate(x), reference.at(x), kTolerance)
                << "x = " << x << " of a curve starting at " << knots.xs.front();
        }
        EXPECT_EQ(spline.interpolate(first - 1), -1.0f);
        EXPECT_EQ(spline.interpolate(last), -1.0f);
        EXPECT_EQ(spline.interpolate(1000), -1.0f);
    }
}

TEST(CubicSplineTest, KnotsItCannotBuildFromLeaveItEmpty) {
    struct Case {
        const char* what;
        Knots knots;
        // Passed on its own rather than taken from the vector, so that a count of 0 or -3 can go
        // with storage that does exist.
        int n;
        bool nullXs;
        bool nullYs;
    };
    const Case cases[] = {
        {"null abscissas", {{0, 255}, {0, 255}}, 2, true, false},
        {"null ordinates", {{0, 255}, {0, 255}}, 2, false, true},
        {"one knot", {{0}, {0}}, 1, false, false},
        {"no knots", {{0}, {0}}, 0, false, false},
        {"negative count", {{0}, {0}}, -3, false, false},
        {"repeated x", {{0, 100, 100, 255}, {0, 50, 60, 255}}, 4, false, false},
        {"decreasing x", {{0, 200, 100, 255}, {0, 100, 50, 255}}, 4, false, false},
        {"NaN x", {{0, kNaN, 255}, {0, 10, 255}}, 3, false, false},
        {"infinite y",
         {{0, 128, 255}, {0, std::numeric_limits<float>::infinity(), 255}},
         3,
         false,
         false},
    };
    for (Case c : cases) {
        LogRecorder::clear();
        CubicSpline spline(c.nullXs ? nullptr : c.knots.xs.data(),
                           c.nullYs ? nullptr : c.knots.ys.data(), c.n);
        // Runs past both ends of 0 to 255, so an empty spline shows no value at any usual level or
        // around it.
        for (int x = -2; x < 260; ++x) {
            ASSERT_EQ(spline.interpolate(x), -1.0f) << c.what << " at " << x;
        }
        // Together with the total below, this proves that the one line logged is the spline's own,
        // and that the 262 interpolate calls above added none.
        EXPECT_EQ(LogRecorder::countPrefix("CubicSpline: "), 1u) << c.what;
        ASSERT_EQ(LogRecorder::lines().size(), 1u) << c.what;
        EXPECT_EQ(LogRecorder::lines()[0].priority, kError) << c.what;
    }
}

TEST(CubicSplineTest, CopyOfMakesAnIndependentArray) {
    float values[] = {1.5f, -2, 300};
    float* copy = CubicSpline::copyOf(values, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, values);
    // Changing the source after the copy shows that the two share no storage.
    values[0] = 0;
    EXPECT_EQ(copy[0], 1.5f);
    EXPECT_EQ(copy[1], -2.0f);
    EXPECT_EQ(copy[2], 300.0f);
    // The array comes from new[] and belongs to the caller.
    delete[] copy;
    EXPECT_EQ(CubicSpline::copyOf(nullptr, 3), nullptr);
    EXPECT_EQ(CubicSpline::copyOf(values, 0), nullptr);
    EXPECT_EQ(CubicSpline::copyOf(values, -1), nullptr);
}

} // namespace
} // namespace karvex::test
