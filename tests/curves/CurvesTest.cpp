/*
 * Checks how curve points become a map of 32-bit entries, one byte per curve, and how hue band
 * settings become a map of three bytes per degree. The small helpers are tested first, then whole
 * maps against hand-worked values or the double-precision references. Output maps mostly start
 * from a known pattern, so a byte that should have been left alone shows when it changes. A
 * refusal is judged by two things: unchanged output and one error line in the log recorder. That
 * recorder is shared state, so it is cleared before each test and again before each refused case
 * in a loop.
 */
#include "curves/Curves.h"

#include "CurvesReference.h"
#include "LogRecorder.h"
#include "curves/CubicSpline.h"
#include "curves/RenderState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace karvex::test {
namespace {

const int kError = 6; // KARVEX_LOG_ERROR
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Channel 0 is the lowest byte: for 0x11223344, channel 1 gives 0x33.
unsigned byteOf(unsigned entry, int channel) {
    return (entry >> (8 * channel)) & 0xFFu;
}

// A map whose four bytes differ in every entry, so that a stray write shows.
std::vector<unsigned> patternedMap() {
    std::vector<unsigned> map(kCurvesMapEntries);
    for (unsigned i = 0; i < kCurvesMapEntries; ++i) {
        // Unsigned arithmetic wraps, so the pattern is the same on every call and a second call
        // can serve as the expected value.
        map[i] = 0x9E3779B9u * (i + 1);
    }
    return map;
}

// Requires that the single recorded line has this prefix. The assertion on the size guards the
// index below it; when it fails it leaves only this helper, and the calling test goes on.
void expectOneError(const char* prefix, const char* what) {
    EXPECT_EQ(LogRecorder::countPrefix(prefix), 1u) << what;
    ASSERT_EQ(LogRecorder::lines().size(), 1u) << what;
    EXPECT_EQ(LogRecorder::lines()[0].priority, kError) << what;
}

class CurvesTest : public testing::Test {
protected:
    // Lines logged by an earlier test would otherwise be counted in this one.
    void SetUp() override { LogRecorder::clear(); }
};

TEST_F(CurvesTest, TransformPointsSplitsPairsAndRefusesBadInput) {
    float points[] = {1, 2, 3, 4, 5, 6};
    std::vector<float> xs(3, -1), ys(3, -1);
    float* xp = xs.data();
    float* yp = ys.data();
    transformPoints(points, 6, &xp, &yp);
    EXPECT_EQ(xs, (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(ys, (std::vector<float>{2, 4, 6}));
    EXPECT_TRUE(LogRecorder::lines().empty());

    std::vector<float> odd = {1, 2, 3, 4, 5}; // exactly sized: a read of a sixth float shows
    std::vector<float> untouched(3, -1);
    xs = ys = untouched;
    transformPoints(odd.data(), 5, &xp, &yp);
    EXPECT_EQ(xs, untouched);
    EXPECT_EQ(ys, untouched);
    expectOneError("transformPoints(): ", "odd count");

    // Its address is a valid pointer to a null array, which separates the "null *xs" case from the
    // "null xs" one.
    float* none = nullptr;
    const struct {
        const char* what;
        float* points;
        float** xs;
        float** ys;
    } nulls[] = {{"null points", nullptr, &xp, &yp},
                 {"null xs", points, nullptr, &yp},
                 {"null ys", points, &xp, nullptr},
                 {"null *xs", points, &none, &yp},
                 {"null *ys", points, &xp, &none}};
    for (auto c : nulls) {
        LogRecorder::clear();
        transformPoints(c.points, 6, c.xs, c.ys);
        expectOneError("transformPoints(): ", c.what);
    }
    EXPECT_EQ(xs, untouched);
    EXPECT_EQ(ys, untouched);
}

// The value is masked to its low eight bits, not clamped: 0x1FF and -1 both store 0xFF, where a
// clamp would turn -1 into 0. A channel outside 0 to 3 returns the colour unchanged.
TEST_F(CurvesTest, ChangeColorReplacesOneByte) {
    const struct {
        unsigned color;
        int channel;
        int value;
        unsigned expected;
    } cases[] = {
        {0x11223344u, 0, 0xAB, 0x112233ABu},  {0x11223344u, 1, 0xAB, 0x1122AB44u},
        {0x11223344u, 2, 0xAB, 0x11AB3344u},  {0x11223344u, 3, 0xAB, 0xAB223344u},
        {0x11223344u, 1, 0x1FF, 0x1122FF44u}, {0x11223344u, 1, -1, 0x1122FF44u},
        {0xFFFFFFFFu, 3, 0, 0x00FFFFFFu},     {0x11223344u, 4, 0xAB, 0x11223344u},
        {0x11223344u, -1, 0xAB, 0x11223344u}, {0x11223344u, 32, 0xAB, 0x11223344u},
    };
    for (auto c : cases) {
        EXPECT_EQ(changeColor(c.color, c.channel, c.value), c.expected)
            << std::hex << c.color << " channel " << std::dec << c.channel;
    }
}

TEST_F(CurvesTest, InterpolateClampsRoundsAndFallsBack) {
    const struct {
        const char* what;
        float y0;
        float y1;
        int expected; // at x = 0, from a fallback of 77
    } cases[] = {
        {"half rounds up", 12.5f, 12.5f, 13},      {"below half", 12.49f, 12.49f, 12},
        {"above the range", 300, 300, 255},        {"below the range", -30, -30, 0},
        {"exactly -1 means no value", -1, -1, 77},
    };
    // Equal ordinates make a flat curve, so the value at 0 is the ordinate itself. -30 is clamped
    // to 0, but exactly -1 is what the spline returns for no value, so it yields the fallback of
    // 77 instead.
    for (auto c : cases) {
        float xs[] = {0, 10};
        float ys[] = {c.y0, c.y1};
        CubicSpline spline(xs, ys, 2);
        EXPECT_EQ(interpolate(&spline, 0, 77), c.expected) << c.what;
        EXPECT_EQ(interpolate(&spline, 10, 77), 77) << c.what << ": no value at the last knot";
        EXPECT_EQ(interpolate(&spline, -1, 77), 77) << c.what << ": none before the first";
    }

    // Ordinates this far apart overflow single precision into a value that is not a number.
    float xs[] = {0, 1, 2};
    // The first step down is -6e38, beyond the single-precision limit of about 3.4e38.
    float ys[] = {3e38f, -3e38f, 3e38f};
    CubicSpline overflowing(xs, ys, 3);
    // Makes sure the spline was built and does give NaN. Had it been refused, it would return -1,
    // and the fallback below would pass without testing the NaN path.
    ASSERT_TRUE(std::isnan(overflowing.interpolate(0)));
    EXPECT_EQ(interpolate(&overflowing, 0, 77), 77);

    EXPECT_EQ(interpolate(nullptr, 0, 77), 77);
    CubicSpline empty(nullptr, nullptr, 0);
    EXPECT_EQ(interpolate(&empty, 0, 77), 77);
}

TEST_F(CurvesTest, DefaultCurvesAreTheIdentityUpTo254) {
    RenderState state;
    std::vector<unsigned> map = patternedMap();
    updateCurves(&state, map.data());
    for (unsigned level = 0; level < kCurvesMapEntries; ++level) {
        // The last knot sits at 255 and the spline has no value there, so level 255 repeats the
        // 254 of the level before it.
        const unsigned out = level < 255 ? level : 254;
        // The multiplication copies the level into the four bytes: 200 becomes 0xC8C8C8C8.
        ASSERT_EQ(map[level], out * 0x01010101u) << "level " << level;
    }
    EXPECT_TRUE(LogRecorder::lines().empty());
}

TEST_F(CurvesTest, StraightCurveFrom50To200) {
    float points[] = {0, 50, 255, 200};
    std::vector<unsigned> map = patternedMap();
    const std::vector<unsigned> before = map;
    setCurve(1, points, 4, map.data());
    for (unsigned level = 0; level < kCurvesMapEntries; ++level) {
        // Adding 0.5 before truncation rounds to nearest: level 100 gives 50 + 58.82 + 0.5 =
        // 109.32, so 109. Level 254 gives 199.91, so 199, and level 255 repeats it rather than
        // reaching the 200 of the last point.
        const unsigned expected = level < 255 ? unsigned(50 + 150.0 * level / 255 + 0.5) : 199;
        ASSERT_EQ(byteOf(map[level], 1), expected) << "level " << level;
        // The mask drops byte 1, the one being set; the other three must keep their pattern.
        ASSERT_EQ(map[level] & 0xFFFF00FFu, before[level] & 0xFFFF00FFu) << "level " << level;
    }
    EXPECT_EQ(byteOf(map[254], 1), 199u);
}

// Each of the four curves lands in its own byte and follows the natural spline, including
// levels before the first point, after the last one, and the clamped overshoot.
TEST_F(CurvesTest, UpdateCurvesFollowsTheNaturalSplineInEachByte) {
    RenderState state = texturedState();
    std::vector<unsigned> map = patternedMap();
    updateCurves(&state, map.data());
    for (int c = 0; c < kCurveCount; ++c) {
        const std::vector<int> expected = referenceCurve(knotsOf(state.curves[c]));
        int clamped = 0;
        for (unsigned level = 0; level < kCurvesMapEntries; ++level) {
            const int got = int(byteOf(map[level], c));
            ASSERT_LE(std::abs(got - expected[level]), kLevelTolerance)
                << "curve " << c << " level " << level;
            // Counts the levels the reference puts at either limit, so the check below can tell
            // that clamping was really exercised.
            clamped += expected[level] == 0 || expected[level] == 255;
        }
        if (c >= 2) {
            EXPECT_GT(clamped, 10) << "curve " << c << " is meant to overshoot";
        }
    }
    // Before the first point: its y, clamped.
    EXPECT_EQ(byteOf(map[0], 1), 30u);
    // The first point of curve 1 is (20, 30), so level 19 is the last one before it.
    EXPECT_EQ(byteOf(map[19], 1), 30u);
    // Curve 3 starts at (10, -20), and the -20 is clamped to 0.
    EXPECT_EQ(byteOf(map[5], 3), 0u);
    // From the last point on: the last level computed.
    EXPECT_EQ(byteOf(map[255], 1), byteOf(map[229], 1));
    // Curve 3 ends at x = 250, which has no value of its own, so level 249 is the last one
    // computed.
    EXPECT_EQ(byteOf(map[255], 3), byteOf(map[249], 3));
    EXPECT_TRUE(LogRecorder::lines().empty());
}

TEST_F(CurvesTest, SetCurveRefusesPointsItCannotUse) {
    struct Case {
        const char* what;
        int channel;
        std::vector<float> points; // exactly sized, so that a read past them shows
        bool nullPoints;
    };
    // Each case has one defect: the two bad channels come with points that are otherwise usable,
    // so the refusal can only be due to the channel.
    const Case cases[] = {
        {"null points", 0, {0, 0, 255, 255}, true},
        {"no floats", 0, {}, false},
        {"one point", 1, {0, 0}, false},
        {"odd count", 2, {0, 0, 255, 255, 7}, false},
        {"repeated x", 3, {0, 0, 100, 50, 100, 60, 255, 255}, false},
        {"decreasing x", 0, {0, 0, 200, 100, 100, 50, 255, 255}, false},
        {"NaN x", 1, {0, 0, kNaN, 10, 255, 255}, false},
        {"infinite y", 2, {0, kInfinity, 255, 255}, false},
        {"channel 4", 4, {0, 0, 255, 255}, false},
        {"channel -1", -1, {0, 0, 255, 255}, false},
    };
    for (Case c : cases) {
        LogRecorder::clear();
        std::vector<unsigned> map = patternedMap();
        setCurve(c.channel, c.nullPoints ? nullptr : c.points.data(), unsigned(c.points.size()),
                 map.data());
        // The whole map is compared, so a curve must be checked before its first level is written;
        // a refusal halfway through would leave some entries changed.
        EXPECT_EQ(map, patternedMap()) << c.what;
        expectOneError("setCurve(): ", c.what);
    }
    LogRecorder::clear();
    float points[] = {0, 0, 255, 255};
    setCurve(0, points, 4, nullptr);
    expectOneError("setCurve(): ", "null map");
}

TEST_F(CurvesTest, UpdateCurvesLeavesTheByteOfAnUnusableCurve) {
    RenderState state;
    // Three floats are an odd count, and the cleared curve below has none, so curves 1 and 3 are
    // refused while 0 and 2 keep their defaults.
    state.curves[1] = {0, 0, 255};
    state.curves[3].clear();
    std::vector<unsigned> map = patternedMap();
    const std::vector<unsigned> before = map;
    updateCurves(&state, map.data());
    for (unsigned level = 0; level < kCurvesMapEntries; ++level) {
        const unsigned out = level < 255 ? level : 254;
        // The mask keeps bytes 1 and 3 as they were, and the product fills bytes 0 and 2: level
        // 200 adds 0x00C800C8. This also shows that a refused curve does not stop the ones after
        // it.
        ASSERT_EQ(map[level], (before[level] & 0xFF00FF00u) | out * 0x00010001u) << level;
    }
    // One line from setCurve for each of the two unusable curves.
    EXPECT_EQ(LogRecorder::countPrefix("setCurve(): "), 2u);

    LogRecorder::clear();
    updateCurves(nullptr, map.data());
    updateCurves(&state, nullptr);
    EXPECT_EQ(LogRecorder::countPrefix("updateCurves(): "), 2u);
}

// A setting of 0 maps to (0.5 + 0.5 * 0) * 255 = 127.5, which is truncated to 127, not rounded to
// 128.
TEST_F(CurvesTest, AllZeroBandsGive127Everywhere) {
    RenderState state;
    std::vector<unsigned char> map(kHSLMapBytes, 0);
    updateHSL(&state, map.data());
    for (unsigned i = 0; i < kHSLMapBytes; ++i) {
        ASSERT_EQ(map[i], 127) << "byte " << i;
    }
    EXPECT_TRUE(LogRecorder::lines().empty());
}

TEST_F(CurvesTest, HSLMapFollowsTheMonotoneSpline) {
    RenderState state = texturedState();
    std::vector<unsigned char> map(kHSLMapBytes, 0);
    updateHSL(&state, map.data());
    const std::vector<unsigned char> expected = referenceHSL(state);
    int clamped = 0;
    // A byte's index is 3 * hue + kind, so byte 544 is the saturation (kind 1) of hue 181.
    for (unsigned i = 0; i < kHSLMapBytes; ++i) {
        ASSERT_LE(std::abs(int(map[i]) - int(expected[i])), kLevelTolerance)
            << "hue " << i / 3 << " kind " << i % 3;
        clamped += expected[i] == 0 || expected[i] == 255;
    }
    // The test state has lightness settings beyond the nominal range: 1.4 gives 306, clamped to
    // 255, and -1.6 gives -76.5, clamped to 0. Without such levels the comparison would say
    // nothing about clamping.
    EXPECT_GT(clamped, 0);
}

// A band raised to the top sits between flat bands; in every segment the lightness stays
// within the segment's two knot values, and hue and saturation stay neutral.
TEST_F(CurvesTest, ARaisedBandStaysWithinItsKnots) {
    // The knot at 360 repeats band 0, which closes the hue circle; hence nine knots for eight
    // bands.
    const int degrees[] = {0, 30, 60, 90, 180, 240, 270, 300, 360};
    for (int band = 0; band < kHueBandCount; ++band) {
        RenderState state;
        state.lightness[band] = 1;
        std::vector<unsigned char> map(kHSLMapBytes, 0);
        updateHSL(&state, map.data());
        for (int k = 0; k + 1 < 9; ++k) {
            // A segment may rise if either of its ends is the raised band. For band 0 these are
            // segment 0 (0 to 30) and, through the wrap, segment 7 (300 to 360).
            const bool raised = k % 8 == band || (k + 1) % 8 == band;
            const int low = 127;
            const int high = raised ? 255 : 127;
            for (int h = degrees[k]; h < degrees[k + 1]; ++h) {
                ASSERT_GE(map[3 * h + 2], low) << "band " << band << " hue " << h;
                // In a flat segment low and high are both 127, so any overshoot from the raised
                // neighbour fails here.
                ASSERT_LE(map[3 * h + 2], high) << "band " << band << " hue " << h;
                ASSERT_EQ(map[3 * h], 127) << "band " << band << " hue " << h;
                ASSERT_EQ(map[3 * h + 1], 127) << "band " << band << " hue " << h;
            }
        }
        // At its own degree the raised band reaches (0.5 + 0.5 * 1) * 255 = 255 exactly.
        EXPECT_EQ(map[3 * degrees[band] + 2], 255) << "band " << band;
    }
}

TEST_F(CurvesTest, UpdateHSLRefusesUnusableInput) {
    std::vector<unsigned char> untouched(kHSLMapBytes);
    for (unsigned i = 0; i < kHSLMapBytes; ++i) {
        untouched[i] = (unsigned char)(i * 7);
    }
    const struct {
        const char* what;
        // Returns the address of the one setting to spoil, so each case can start from a fresh
        // default state.
        float* (*field)(RenderState&);
        float value;
    } cases[] = {
        {"NaN hue", [](RenderState& s) { return &s.hue[3]; }, kNaN},
        {"infinite saturation", [](RenderState& s) { return &s.saturation[0]; }, kInfinity},
        {"negative infinite lightness", [](RenderState& s) { return &s.lightness[7]; }, -kInfinity},
    };
    for (auto c : cases) {
        LogRecorder::clear();
        RenderState state;
        *c.field(state) = c.value;
        std::vector<unsigned char> map = untouched;
        updateHSL(&state, map.data());
        // The settings of all three kinds must be checked before any byte is written. With a bad
        // lightness, the hue and saturation bytes have to stay untouched too.
        EXPECT_EQ(map, untouched) << c.what;
        expectOneError("updateHSL(): ", c.what);
    }
    LogRecorder::clear();
    RenderState state;
    std::vector<unsigned char> map = untouched;
    updateHSL(nullptr, map.data());
    updateHSL(&state, nullptr);
    EXPECT_EQ(map, untouched);
    // One line for the null state and one for the null map.
    EXPECT_EQ(LogRecorder::countPrefix("updateHSL(): "), 2u);
}

} // namespace
} // namespace karvex::test
