/*
 * Checks how a stream's running time, given in nanoseconds, becomes the two numbers that seed an
 * effect and the string that carries them.
 */
#include "gst/RunningTimeSeeds.h"

#include <gtest/gtest.h>

namespace karvex::gst {
namespace {

TEST(RunningTimeSeedsTest, SpritePositionIsTheRunningTimeInMillisecondsAndNeverZero) {
    EXPECT_EQ(RunningTimeSeeds::spritePosition(0), 1);
    // 999 microseconds is 0 whole milliseconds, and the result is raised to 1.
    EXPECT_EQ(RunningTimeSeeds::spritePosition(999 * GST_USECOND), 1);
    EXPECT_EQ(RunningTimeSeeds::spritePosition(1500 * GST_MSECOND + 7), 1500);
    EXPECT_EQ(RunningTimeSeeds::spritePosition(3600 * GST_SECOND), 3600000);
}

TEST(RunningTimeSeedsTest, GlitchSeedHoldsForAPeriodAndCountsTenBlocksEveryFourth) {
    for (int period = 0; period < 12; ++period) {
        const GstClockTime start = period * 100 * GST_MSECOND;
        const int seed = RunningTimeSeeds::glitchSeed(start);
        EXPECT_GT(seed, 0);
        // 99 ms later is still inside the same 100 ms period, so the seed must not move.
        EXPECT_EQ(RunningTimeSeeds::glitchSeed(start + 99 * GST_MSECOND), seed);
        // Bits 16 to 19 hold the block count, which the engine needs non-zero.
        EXPECT_EQ(seed >> 16, period % 4 == 3 ? 10 : 1) << "period " << period;
    }
    // The low 16 bits must differ between neighbouring periods, because periods 0 and 1 share the
    // block count 1.
    EXPECT_NE(RunningTimeSeeds::glitchSeed(0) & 0xFFFF,
              RunningTimeSeeds::glitchSeed(100 * GST_MSECOND) & 0xFFFF);
}

TEST(RunningTimeSeedsTest, SeedStringIsTheEnginesCompactForm) {
    EXPECT_EQ(RunningTimeSeeds::seedString(1500, -7), "{\"s\":1500,\"g\":-7}");
    EXPECT_EQ(RunningTimeSeeds::seedString(9223372036854775807LL, -2147483647 - 1),
              "{\"s\":9223372036854775807,\"g\":-2147483648}");
}

} // namespace
} // namespace karvex::gst
