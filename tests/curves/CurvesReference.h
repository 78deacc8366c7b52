#pragma once

#include "SplineReference.h"
#include "curves/Curves.h"
#include "curves/RenderState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace karvex::test {

// Map values computed in double precision may land on the other side of a rounding or
// truncation step than the library's single-precision ones, by one code value at most.
const int kLevelTolerance = 1;

inline std::vector<float> interleaved(Knots const& knots) {
    std::vector<float> points;
    for (size_t k = 0; k < knots.xs.size(); ++k) {
        points.push_back(knots.xs[k]);
        points.push_back(knots.ys[k]);
    }
    return points;
}

inline Knots knotsOf(std::vector<float> const& points) {
    Knots knots;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        knots.xs.push_back(points[i]);
        knots.ys.push_back(points[i + 1]);
    }
    return knots;
}

// A curve's 256 levels: before its first point the point's y (clamped and truncated), between
// its first and last points the natural spline rounded to nearest, from the last point on the
// last level repeated.
inline std::vector<int> referenceCurve(Knots const& knots) {
    const NaturalSplineReference spline(knots);
    std::vector<int> levels(kCurvesMapEntries);
    int previous = int(std::clamp(double(knots.ys.front()), 0.0, 255.0));
    for (int level = 0; level < int(kCurvesMapEntries); ++level) {
        if (level >= knots.xs.front() && level < knots.xs.back()) {
            previous = int(std::floor(std::clamp(spline.at(level), 0.0, 255.0) + 0.5));
        }
        levels[level] = previous;
    }
    return levels;
}

// The 1080-byte HSL map: per kind a monotone spline through (0.5 + 0.5·s)·255 at the band
// degrees (360 repeating band 0), clamped and truncated at every whole degree.
inline std::vector<unsigned char> referenceHSL(RenderState const& state) {
    const float degrees[] = {0, 30, 60, 90, 180, 240, 270, 300, 360};
    const float* settings[] = {state.hue, state.saturation, state.lightness};
    std::vector<unsigned char> map(kHSLMapBytes);
    for (int kind = 0; kind < 3; ++kind) {
        Knots knots;
        for (int k = 0; k < 9; ++k) {
            knots.xs.push_back(degrees[k]);
            knots.ys.push_back(float((0.5 + 0.5 * settings[kind][k % 8]) * 255.0));
        }
        const MonotoneSplineReference spline(knots);
        for (int h = 0; h < int(kHSLMapEntries); ++h) {
            map[3 * h + kind] = (unsigned char)std::clamp(spline.at(h), 0.0, 255.0);
        }
    }
    return map;
}

// Settings that vary from band to band, some beyond the nominal -1 to 1 so that the maps
// clamp.
inline RenderState texturedState() {
    RenderState state;
    const float hue[] = {-1, -0.5f, 0.3f, 1, 0, 0.8f, -0.2f, 0.6f};
    const float saturation[] = {0.2f, 0.2f, -0.7f, 0.4f, 0.9f, -1, 0.1f, 0};
    const float lightness[] = {1.4f, 0, 0, -0.3f, 0.5f, 0.5f, -1.6f, 0.25f};
    std::copy(std::begin(hue), std::end(hue), state.hue);
    std::copy(std::begin(saturation), std::end(saturation), state.saturation);
    std::copy(std::begin(lightness), std::end(lightness), state.lightness);
    state.curves[0] = {0, 0, 64, 40, 128, 128, 192, 215, 255, 255};
    state.curves[1] = {20, 30, 100, 160, 230, 240};
    state.curves[2] = {0, 0, 10, 90, 40, 250, 80, 10, 255, 255};
    state.curves[3] = {10, -20, 128, 300, 250, 100};
    return state;
}

} // namespace karvex::test
