#include "gst/RunningTimeSeeds.h"

#include <cstdio>

namespace karvex::gst::RunningTimeSeeds {

namespace {

// The engine draws a new configuration every third frame: 100 ms at 30 frames a second.
constexpr GstClockTime kGlitchPeriod = 100 * GST_MSECOND;
constexpr int kManyBlocks = 10;
constexpr int kOneBlock = 1;
constexpr int kCountShift = 16;
constexpr uint32_t kConfigurationBits = 0xFFFF;

// A 64-bit mixing function (the finaliser of splitmix64): neighbouring periods get unrelated
// configurations.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

long long spritePosition(GstClockTime runningTime) {
    const long long position = static_cast<long long>(runningTime / GST_MSECOND);
    return position > 0 ? position : 1;
}

int glitchSeed(GstClockTime runningTime) {
    const uint64_t period = runningTime / kGlitchPeriod;
    const int count = period % 4 == 3 ? kManyBlocks : kOneBlock;
    return static_cast<int>(mix(period) & kConfigurationBits) | count << kCountShift;
}

std::string seedString(long long spritePosition, int glitchSeed) {
    char text[64];
    std::snprintf(text, sizeof text, "{\"s\":%lld,\"g\":%d}", spritePosition, glitchSeed);
    return text;
}

} // namespace karvex::gst::RunningTimeSeeds
