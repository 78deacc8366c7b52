/*
 * Computes colour lookup tables on the CPU and uploads them as textures. updateCurves has setCurve
 * sample a spline per curve into one byte of each packed entry, and updateCurvesMap reverses those
 * bytes for the upload; updateHSL fills a table of three bytes per entry, which updateHSLMap
 * uploads as it is. Filling needs no GL context, uploading does, and a changed table shows in the
 * texture only after another upload.
 */
#include "curves/Curves.h"

#include "base/Log.h"
#include "curves/CubicSpline.h"
#include "curves/MonotonicCubicSpline.h"
#include "curves/RenderState.h"
#include "curves/SplineKnots.h"
#include "gl/GLStateGuard.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const float kMaxLevel = 255.0f;
const int kCurvesUnpackAlignment = 8;
const int kHSLUnpackAlignment = 4;
// A curves entry holds one byte per curve, uploaded as one RGBA texel.
const int kEntryBytes = 4;
// Hue, saturation and lightness: one byte each per entry, uploaded as red, green and blue.
const unsigned kHSLChannels = 3;
const int kHueKnotCount = 9;
const float kHueKnots[kHueKnotCount] = {0, 30, 60, 90, 180, 240, 270, 300, 360};

// Whether glTexImage2D of the whole texture reads no more than `available` bytes: every row
// but the last is padded to the unpack alignment.
bool uploadFits(Texture const& texture, unsigned bytesPerTexel, unsigned alignment,
                unsigned available) {
    if (texture.id == 0 || texture.width == 0 || texture.height == 0) {
        return false;
    }
    // Computed in 64 bits, so that a huge width cannot wrap around to a small row that seems to
    // fit.
    const uint64_t row = uint64_t(texture.width) * bytesPerTexel;
    if (row > available) {
        return false;
    }
    // Rounds the row up to the alignment. For 3 texels of 3 bytes at alignment 4, a row of 9 bytes
    // has a stride of 12, and two rows read 12 + 9 = 21 bytes.
    const uint64_t stride = (row + alignment - 1) / alignment * alignment;
    return stride * (texture.height - 1) + row <= available;
}

// The uploads go into the caller's current context, if there is one.
bool contextIsCurrent(const char* operation) {
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        KLOGE("%s: no GL context is current; the texture is unchanged", operation);
        return false;
    }
    return true;
}

void bindLookupTexture(Texture const& texture) {
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Only level 0 is ever uploaded here, and GL's default minification filter expects mipmaps,
    // without which the texture would be incomplete. Clamping keeps the two ends of a table from
    // blending into each other.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// NaN gives 0, like any value below the range.
unsigned char truncateLevel(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    // Drops the fraction, where interpolate rounds: 127.5 gives 127 here and 128 there. The limit
    // comes first because converting a float beyond the target's range is undefined.
    return static_cast<unsigned char>(std::min(value, kMaxLevel));
}

} // namespace

// The caller provides both arrays, each with room for count / 2 floats: {0, 5, 128, 140} becomes x
// {0, 128} and y {5, 140}.
void transformPoints(float* points, unsigned count, float** xs, float** ys) {
    if (points == nullptr || xs == nullptr || ys == nullptr || *xs == nullptr || *ys == nullptr) {
        KLOGE("transformPoints(): a null array; nothing is split");
        return;
    }
    if (count % 2 != 0) {
        KLOGE("transformPoints(): an odd count of %u floats; nothing is split", count);
        return;
    }
    for (unsigned k = 0; k < count / 2; ++k) {
        (*xs)[k] = points[2 * k];
        (*ys)[k] = points[2 * k + 1];
    }
}

int interpolate(CubicSpline* spline, int x, int fallback) {
    if (spline == nullptr) {
        return fallback;
    }
    const float value = spline->interpolate(x);
    if (value == karvex::kSplineNoValue || std::isnan(value)) {
        return fallback;
    }
    // Clamping before the 0.5 is added bounds the sum at 255.5, so the result never exceeds 255.
    return static_cast<int>(std::clamp(value, 0.0f, kMaxLevel) + 0.5f);
}

unsigned changeColor(unsigned color, int channel, int value) {
    if (channel < 0 || channel >= kEntryBytes) {
        return color;
    }
    const unsigned shift = 8u * static_cast<unsigned>(channel);
    // Replaces one byte and keeps the other three: channel 1 of 0x11223344 set to 0xAB gives
    // 0x1122AB44. A value above 255 is cut to its low byte, so callers have to clamp it first.
    return (color & ~(0xFFu << shift)) | ((static_cast<unsigned>(value) & 0xFFu) << shift);
}

void setCurve(int channel, float* points, unsigned count, unsigned* map) {
    if (map == nullptr || points == nullptr) {
        KLOGE("setCurve(): a null map or null points; the map is unchanged");
        return;
    }
    if (channel < 0 || channel >= kEntryBytes) {
        KLOGE("setCurve(): no channel %d; the map is unchanged", channel);
        return;
    }
    if (count < 4 || count % 2 != 0) {
        KLOGE("setCurve(): %u floats do not make 2 or more points; channel %d is unchanged", count,
              channel);
        return;
    }
    const unsigned n = count / 2;
    std::vector<float> xs(n);
    std::vector<float> ys(n);
    float* xp = xs.data();
    float* yp = ys.data();
    transformPoints(points, count, &xp, &yp);
    if (!karvex::validKnots(xp, yp, static_cast<int>(n))) {
        KLOGE("setCurve(): the points are not finite or their x values do not strictly "
              "increase; channel %d is unchanged",
              channel);
        return;
    }
    CubicSpline spline(xp, yp, static_cast<int>(n));
    // Levels before the first knot take its y value, and levels from the last knot on repeat the
    // last computed one, because each result is the next level's fallback. With points (50, 40)
    // and (200, 220), levels 0 to 49 hold 40, and from 200 on the 219 of level 199 is repeated.
    int previous = static_cast<int>(std::clamp(ys[0], 0.0f, kMaxLevel));
    for (unsigned level = 0; level < kCurvesMapEntries; ++level) {
        previous = interpolate(&spline, static_cast<int>(level), previous);
        map[level] = changeColor(map[level], channel, previous);
    }
}

void updateCurves(RenderState* state, unsigned* map) {
    if (state == nullptr || map == nullptr) {
        KLOGE("updateCurves(): a null state or map; the map is unchanged");
        return;
    }
    // A curve that setCurve rejects, such as an empty one, leaves its own byte of the entries as
    // it was; the other curves are still applied.
    for (int c = 0; c < kCurveCount; ++c) {
        std::vector<float>& curve = state->curves[c];
        setCurve(c, curve.data(), static_cast<unsigned>(curve.size()), map);
    }
}

void updateCurvesMap(unsigned* map, Texture texture) {
    if (map == nullptr) {
        KLOGE("updateCurvesMap(): the map is null; the texture is unchanged");
        return;
    }
    if (!uploadFits(texture, kEntryBytes, kCurvesUnpackAlignment,
                    kCurvesMapEntries * kEntryBytes)) {
        KLOGE("updateCurvesMap(): texture %u of %u x %u texels does not take the %u-entry "
              "map; the texture is unchanged",
              texture.id, texture.width, texture.height, kCurvesMapEntries);
        return;
    }
    // Byte-reversed entries, written byte by byte so that red is curve 3 on any host.
    unsigned char buffer[kCurvesMapEntries * kEntryBytes];
    for (unsigned i = 0; i < kCurvesMapEntries; ++i) {
        for (int byte = 0; byte < kEntryBytes; ++byte) {
            // Entry 0x44332211 is written as 44 33 22 11, so curve 3, in the top byte, lands in
            // red and curve 0 in alpha.
            buffer[kEntryBytes * i + byte] =
                static_cast<unsigned char>(map[i] >> (8 * (kEntryBytes - 1 - byte)));
        }
    }
    if (!contextIsCurrent("updateCurvesMap()")) {
        return;
    }
    const GLStateGuard guard("updateCurvesMap()");
    bindLookupTexture(texture);
    // Has to be the alignment uploadFits was given; with a larger one GL could read past the end
    // of the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, kCurvesUnpackAlignment);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(texture.width),
                 static_cast<GLsizei>(texture.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
}

void updateHSL(RenderState* state, unsigned char* map) {
    if (state == nullptr || map == nullptr) {
        KLOGE("updateHSL(): a null state or map; the map is unchanged");
        return;
    }
    const float* settings[kHSLChannels] = {state->hue, state->saturation, state->lightness};
    // All three settings are checked before the first write, so a rejected value cannot leave the
    // map half updated.
    for (const float* values : settings) {
        if (!std::all_of(values, values + kHueBandCount,
                         [](float v) { return std::isfinite(v); })) {
            KLOGE("updateHSL(): a band value is not finite; the map is unchanged");
            return;
        }
    }
    float knots[kHueKnotCount];
    std::copy(std::begin(kHueKnots), std::end(kHueKnots), knots);
    float ordinates[kHSLChannels][kHueKnotCount];
    for (unsigned kind = 0; kind < kHSLChannels; ++kind) {
        for (int k = 0; k < kHueKnotCount; ++k) {
            // Maps a setting of -1 to 0, 0 to 127.5 and 1 to 255; the neutral 127.5 is then stored
            // as 127 by truncateLevel. The modulo makes knots past the last band start again at
            // the first, as hue is a circle.
            ordinates[kind][k] = (0.5f + 0.5f * settings[kind][k % kHueBandCount]) * kMaxLevel;
        }
    }
    MonotonicCubicSpline splines[kHSLChannels] = {{knots, ordinates[0], kHueKnotCount},
                                                  {knots, ordinates[1], kHueKnotCount},
                                                  {knots, ordinates[2], kHueKnotCount}};
    for (unsigned h = 0; h < kHSLMapEntries; ++h) {
        for (unsigned kind = 0; kind < kHSLChannels; ++kind) {
            // The index is on the scale of the knots, so entry 90 is sampled exactly at the knot
            // at 90. The order in `settings` fixes the byte order: hue, saturation, lightness.
            map[kHSLChannels * h + kind] =
                truncateLevel(splines[kind].interpolate(static_cast<int>(h)));
        }
    }
}

void updateHSLMap(unsigned char* map, Texture texture) {
    if (map == nullptr) {
        KLOGE("updateHSLMap(): the map is null; the texture is unchanged");
        return;
    }
    if (!uploadFits(texture, kHSLChannels, kHSLUnpackAlignment, kHSLMapBytes)) {
        KLOGE("updateHSLMap(): texture %u of %u x %u texels does not take the %u-entry map; "
              "the texture is unchanged",
              texture.id, texture.width, texture.height, kHSLMapEntries);
        return;
    }
    if (!contextIsCurrent("updateHSLMap()")) {
        return;
    }
    const GLStateGuard guard("updateHSLMap()");
    bindLookupTexture(texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, kHSLUnpackAlignment);
    // The bytes already lie in red, green, blue order, so the caller's map is uploaded without a
    // copy in between.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(texture.width),
                 static_cast<GLsizei>(texture.height), 0, GL_RGB, GL_UNSIGNED_BYTE, map);
}
