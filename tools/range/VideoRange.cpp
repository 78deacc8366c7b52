/*
 * Builds four lookup tables from linear formulas and hands out pointers to them, so converting a
 * code costs one array read.
 */
#include "range/VideoRange.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace karvex::VideoRange {

namespace {

constexpr double kCodeMax = 255.0;
constexpr double kVideoBlack = 16.0;
constexpr double kVideoLumaSpan = 219.0;
constexpr double kVideoChromaSpan = 224.0;

using CodeTable = std::array<uint8_t, 256>;

// Evaluates the formula for each code, clamps, then rounds. Expanding luma 0 gives about -18.6,
// which becomes 0; without the clamp the cast to a byte would wrap it.
template <typename Formula> CodeTable makeTable(Formula formula) {
    CodeTable table{};
    for (int code = 0; code < 256; ++code) {
        table[code] = static_cast<uint8_t>(
            std::lround(std::clamp(formula(static_cast<double>(code)), 0.0, kCodeMax)));
    }
    return table;
}

} // namespace

const uint8_t* table(Map map, bool chroma) {
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // pointer.
    static const CodeTable expandLuma =
        makeTable([](double code) { return (code - kVideoBlack) * kCodeMax / kVideoLumaSpan; });
    // The chroma centre 128 expands to 112 * 255 / 224 = 127.5, stored as 128, and compresses back
    // to 128.
    static const CodeTable expandChroma =
        makeTable([](double code) { return (code - kVideoBlack) * kCodeMax / kVideoChromaSpan; });
    static const CodeTable compressLuma =
        makeTable([](double code) { return code * kVideoLumaSpan / kCodeMax + kVideoBlack; });
    static const CodeTable compressChroma =
        makeTable([](double code) { return code * kVideoChromaSpan / kCodeMax + kVideoBlack; });
    if (map == Map::Expand) {
        return chroma ? expandChroma.data() : expandLuma.data();
    }
    return chroma ? compressChroma.data() : compressLuma.data();
}

} // namespace karvex::VideoRange
