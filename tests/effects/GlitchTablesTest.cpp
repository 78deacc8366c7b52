/*
 * Checks the precomputed rectangle and displacement tables of the glitch and zorbel effects, in
 * landscape and portrait form. Two lists of table pointers drive the loops, so each table passes
 * through the same checks with its own expected figures. The rectangle test gathers widths and
 * heights in Stats and hands them to expectSpread, while hard limits are asserted value by value.
 * A last test pins a few rows bit for bit, which catches reordered or altered data that the
 * statistics would let through.
 */
#include "effects/GlitchTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct RectTable {
    const char* name;
    // Points at rows of 64 floats, one row per frame, holding 16 rectangles of four floats. The
    // pointer carries no row count, so the loops rely on every table having 16 frames.
    const float (*rects)[64];
    // Width and height of the set: smallest, mean and largest, and the share of rectangles
    // touching an edge of the frame.
    double width[3];
    double height[3];
    double touching;
};

const RectTable kRectTables[] = {
    {"glitch landscape",
     glitch::sk_landscape_rects,
     {0.0001, 0.057, 0.295},
     {0.002, 0.195, 0.719},
     0.42},
    {"glitch portrait",
     glitch::sk_portrait_rects,
     {0.002, 0.189, 0.711},
     {0.0005, 0.056, 0.291},
     0.42},
    {"zorbel landscape",
     zorbel::sk_landscape_rects,
     {0.00002, 0.012, 0.043},
     {0.0003, 0.025, 0.050},
     0.05},
    {"zorbel portrait",
     zorbel::sk_portrait_rects,
     {0.0001, 0.024, 0.050},
     {0.00002, 0.012, 0.044},
     0.05},
};

struct OffsetTable {
    const char* name;
    const float (*offsets)[32];
};

const OffsetTable kOffsetTables[] = {
    {"glitch landscape", glitch::sk_landscape_offsets},
    {"glitch portrait", glitch::sk_portrait_offsets},
    {"zorbel landscape", zorbel::sk_landscape_offsets},
    {"zorbel portrait", zorbel::sk_portrait_offsets},
};

// The forbidden zone at the centre of the frame: left, top, right, bottom.
const double kZone[4] = {0.3, 0.7, 0.7, 0.3};

// Extremes are those of the set; means and the edge share are its character, met within these
// margins.
const double kExtremeTolerance = 1e-6;
// For a mean width of 0.057 this accepts 0.05415 to 0.05985.
const double kMeanMargin = 0.05; // relative
const double kTouchingMargin = 0.03;
const double kOffsetLimit = 0.01;
const double kOffsetMeanMagnitude = 0.005;
const double kOffsetMeanMargin = 0.0005;

// The starting extremes lie far outside the 0 to 1 range of the data, so the first value added
// replaces both.
struct Stats {
    double min = 1e9, sum = 0, max = -1e9;
    void add(double v) {
        min = std::min(min, v);
        max = std::max(max, v);
        sum += v;
    }
};

// The expected array holds smallest, mean and largest in that order. The count must not be zero,
// since it divides the sum.
void expectSpread(const char* what, const Stats& stats, const double expected[3], int count) {
    EXPECT_NEAR(stats.min, expected[0], kExtremeTolerance) << what;
    EXPECT_NEAR(stats.max, expected[2], kExtremeTolerance) << what;
    EXPECT_NEAR(stats.sum / count, expected[1], expected[1] * kMeanMargin) << what;
}

TEST(GlitchTablesTest, RectanglesLieInTheFrameOutsideTheZoneWithTheSetsCharacter) {
    for (const RectTable& table : kRectTables) {
        SCOPED_TRACE(table.name);
        Stats width, height;
        int touching = 0;
        for (int frame = 0; frame < 16; ++frame) {
            for (int i = 0; i < 16; ++i) {
                const float* r = &table.rects[frame][4 * i];
                const double left = r[0], top = r[1], right = r[2], bottom = r[3];
                // The vertical axis points up, so bottom is the smaller value. A failed ASSERT
                // leaves the whole test, and the tables after it stay unchecked.
                ASSERT_LE(0.0, left);
                ASSERT_LE(left, right);
                ASSERT_LE(right, 1.0);
                ASSERT_LE(0.0, bottom);
                ASSERT_LE(bottom, top);
                ASSERT_LE(top, 1.0);
                // Fails just for a rectangle wholly inside the zone; overlap is allowed. Left 0.4,
                // top 0.6, right 0.5, bottom 0.5 fails, but moving left to 0.2 passes.
                EXPECT_FALSE(left >= kZone[0] && top <= kZone[1] && right <= kZone[2] &&
                             bottom >= kZone[3])
                    << "frame " << frame << " rectangle " << i;
                width.add(right - left);
                height.add(top - bottom);
                // A rectangle in a corner touches two edges yet counts once. A share of 0.42 with
                // its margin admits 100 to 115 of the 256.
                touching += (left == 0 || right == 1 || bottom == 0 || top == 1) ? 1 : 0;
            }
        }
        expectSpread("width", width, table.width, 256);
        expectSpread("height", height, table.height, 256);
        EXPECT_NEAR(touching / 256.0, table.touching, kTouchingMargin);
    }
}

TEST(GlitchTablesTest, DisplacementsStayWithinAHundredthAndAverageHalfOfIt) {
    for (const OffsetTable& table : kOffsetTables) {
        SCOPED_TRACE(table.name);
        double magnitude = 0;
        for (int frame = 0; frame < 16; ++frame) {
            for (int i = 0; i < 32; ++i) {
                const double d = table.offsets[frame][i];
                ASSERT_LE(std::fabs(d), kOffsetLimit);
                magnitude += std::fabs(d);
            }
        }
        // 512 is 16 frames of 32 values, and the mean may lie between 0.0045 and 0.0055.
        EXPECT_NEAR(magnitude / 512, kOffsetMeanMagnitude, kOffsetMeanMargin);
    }
}

TEST(GlitchTablesTest, TellingRowsOfFrameZero) {
    struct Row {
        const float* values;
        int count;
        float expected[4];
    };
    // Index 12 is the start of the fourth rectangle. Both sides are floats, so the comparison is
    // exact; the offset row sets two values and its count keeps the rest unread.
    const Row rows[] = {
        {&glitch::sk_landscape_rects[0][0], 4, {0.125622f, 0.221810f, 0.201058f, 0.0f}},
        {&glitch::sk_landscape_rects[0][12], 4, {0.090575f, 0.910042f, 0.224199f, 0.761909f}},
        {&glitch::sk_portrait_rects[0][0], 4, {0.0f, 0.848305f, 0.301961f, 0.712364f}},
        {&zorbel::sk_landscape_rects[0][0], 4, {0.655853f, 0.181582f, 0.658565f, 0.178588f}},
        {&glitch::sk_landscape_offsets[0][0], 2, {0.006008f, -0.004108f}},
    };
    for (const Row& row : rows) {
        for (int i = 0; i < row.count; ++i) {
            EXPECT_EQ(row.values[i], row.expected[i]);
        }
    }
}

} // namespace
