#pragma once

#include "KarvexRender.h"

#include <cstdint>
#include <vector>

const int kCurveCount = 4;
const int kHueBandCount = 8;

// Colour-adjustment settings from which the curves and HSL maps are made (see Curves.h).
// Only the curves and the three band arrays are read; the other fields complete the record
// as callers lay it out.
struct KARVEX_EXPORT RenderState {
    RenderState();
    virtual ~RenderState();

    uint32_t leadingWords[8] = {};
    // Control points of each curve as interleaved (x, y) pairs in 0 to 255; the identity line
    // by default.
    std::vector<float> curves[kCurveCount];
    // Adjustments, nominally -1 to 1, of the hue bands at 0, 30, 60, 90, 180, 240, 270 and
    // 300 degrees.
    float hue[kHueBandCount] = {};
    float saturation[kHueBandCount] = {};
    float lightness[kHueBandCount] = {};
    float trailingValue = 0.0f;
    float trailingVector[4] = {0.5f, 0.5f, 0.0f, 1.0f};
    uint32_t trailingWords[9] = {};
};
