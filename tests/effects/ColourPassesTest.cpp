#include "PassHarness.h"

#include "TempFolder.h"
#include "Tolerance.h"
#include "engine/KarvexRenderInternal.h"
#include "state/KvRenderState.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr double kPi = 3.14159265358979323846;
const std::array<double, 3> kLuminance = {0.298839, 0.586811, 0.11435};

double mix(double a, double b, double t) {
    return a * (1 - t) + b * t;
}

double fract(double v) {
    return v - std::floor(v);
}

double lum(const double rgb[3]) {
    return rgb[0] * kLuminance[0] + rgb[1] * kLuminance[1] + rgb[2] * kLuminance[2];
}

double byteLum(const uint8_t* rgb) {
    const double values[3] = {double(rgb[0]), double(rgb[1]), double(rgb[2])};
    return lum(values);
}

// The frames the passes read: a photo, and a ramp through every green value (each tile
// boundary of a 16-entry table included) against red and blue steps. The alpha channel is
// textured too, since every pass must carry it through.
std::vector<RgbaImage> testFrames(const RgbPicture& photo) {
    RgbaImage tiled = tiledPhoto(photo, 161, 121, 0);
    for (int y = 0; y < tiled.height; ++y) {
        for (int x = 0; x < tiled.width; ++x) {
            tiled.at(x, y)[3] = static_cast<uint8_t>((x * 7 + y * 3) & 255);
        }
    }
    RgbaImage ramp{256, 16, std::vector<uint8_t>(256 * 16 * 4)};
    for (int y = 0; y < ramp.height; ++y) {
        for (int x = 0; x < ramp.width; ++x) {
            uint8_t* p = ramp.at(x, y);
            p[0] = static_cast<uint8_t>(y * 17);
            p[1] = static_cast<uint8_t>(x);
            p[2] = static_cast<uint8_t>(255 - y * 17);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    }
    return {tiled, ramp};
}

// A look with cross-channel mixing, so that a wrong tile or a swapped axis shows.
RgbaImage makeLook(int n) {
    RgbaImage table{n * n, n, std::vector<uint8_t>(static_cast<size_t>(n) * n * n * 4)};
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                const double R = r / (n - 1.0), G = g / (n - 1.0), B = b / (n - 1.0);
                uint8_t* entry = table.at(g * n + r, b);
                entry[0] = toByte(std::pow(R, 0.8) * 0.9 + 0.1 * G);
                entry[1] = toByte(G * 0.85 + 0.1 * B + 0.05);
                entry[2] = toByte(std::pow(B, 1.2) * 0.8 + 0.15 * R);
                entry[3] = 255;
            }
        }
    }
    return table;
}

// The lookup position of grain and overlay images for frame position (x, y), by the code the
// position is turned as.
std::array<double, 2> turned(int turnedAs, double x, double y) {
    switch (turnedAs) {
    case 1:
        return {1 - x, 1 - y};
    case 2:
        return {y, 1 - x};
    case 3:
        return {x, y};
    default:
        return {1 - y, x};
    }
}

double pixelCentre(int i, int size) {
    return (i + 0.5) / size;
}

// Compares every pixel's colour with the reference, which returns a range of acceptable
// values per channel (low == high for exact references), clamped as the 8-bit target stores
// them; alpha must come through unchanged.
using RangeReference =
    std::function<void(int x, int y, const uint8_t* in, double lo[3], double hi[3])>;

void expectWithinReference(const RgbaImage& input, const RgbaImage& output,
                           const RangeReference& reference, int tolerance) {
    ASSERT_EQ(output.width, input.width);
    ASSERT_EQ(output.height, input.height);
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            const uint8_t* in = input.at(x, y);
            const uint8_t* out = output.at(x, y);
            double lo[3], hi[3];
            reference(x, y, in, lo, hi);
            for (int c = 0; c < 3; ++c) {
                const double low = std::clamp(std::min(lo[c], hi[c]), 0.0, 1.0) * 255 - tolerance;
                const double high = std::clamp(std::max(lo[c], hi[c]), 0.0, 1.0) * 255 + tolerance;
                ASSERT_TRUE(out[c] >= low && out[c] <= high)
                    << "pixel (" << x << ", " << y << ") channel " << c << " in " << int(in[c])
                    << " got " << int(out[c]) << " want " << lo[c] * 255 << " .. " << hi[c] * 255;
            }
            ASSERT_EQ(out[3], in[3]) << "alpha at (" << x << ", " << y << ")";
        }
    }
}

class ColourPassesTest : public PassTest {
protected:
    static void SetUpTestSuite() {
        PassTest::SetUpTestSuite();
        photo = loadSample("chelsea.png");
    }
    void SetUp() override {
        PassTest::SetUp();
        ASSERT_GT(photo.width, 0) << "the sample photo cannot be read";
    }

    // Runs one pass on the image; the ring must have advanced by exactly one texture.
    RgbaImage runPass(PassHarness& renderer, const RgbaImage& image,
                      void (OrvaneRenderer::*pass)(KvRenderState const*),
                      const KvRenderState& state) {
        renderer.load(image);
        const unsigned before = renderer.currentId();
        (renderer.*pass)(&state);
        EXPECT_NE(renderer.currentId(), before) << "the pass did not advance the ring";
        EXPECT_EQ(LogRecorder::countPrefix("Open GL Error"), 0u);
        return renderer.readCurrent();
    }

    // A switched-off pass draws nothing and leaves the ring where it was.
    void expectSkipped(PassHarness& renderer, const RgbaImage& image,
                       void (OrvaneRenderer::*pass)(KvRenderState const*),
                       const KvRenderState* state) {
        renderer.load(image);
        const unsigned before = renderer.currentId();
        (renderer.*pass)(state);
        EXPECT_EQ(renderer.currentId(), before);
        EXPECT_EQ(renderer.readCurrent().pixels, image.pixels);
    }

    inline static RgbPicture photo;
};

struct LutCase {
    const char* name;
    int edge;
    float intensity;
};

void PrintTo(const LutCase& c, std::ostream* os) {
    *os << c.name;
}

class LutPassTest : public ColourPassesTest, public testing::WithParamInterface<LutCase> {};

TEST_P(LutPassTest, MatchesTheReference) {
    const LutCase& c = GetParam();
    const RgbaImage look = makeLook(c.edge);
    const ImageTexture table(look);
    KvRenderState state;
    state.lut_texture = table.record();
    state.lookup_intensity = c.intensity;
    const double n = c.edge;
    const double k = n - 1;

    PassHarness renderer;
    for (const RgbaImage& frame : testFrames(photo)) {
        const RgbaImage output = runPass(renderer, frame, &OrvaneRenderer::applyLut, state);
        expectWithinReference(
            frame, output,
            [&](int, int, const uint8_t* in, double lo[3], double hi[3]) {
                const double r = in[0] / 255.0, g = in[1] / 255.0, b = in[2] / 255.0;
                const double x = (r * k + 0.5) / n;
                const double y = (b * k + 0.5) / n;
                const double z = g * k;
                for (int ch = 0; ch < 3; ++ch) {
                    const double c1 = sampleLinear(look, (std::floor(z) + x) / n, y, ch, false);
                    const double c2 = sampleLinear(look, (std::ceil(z) + x) / n, y, ch, false);
                    lo[ch] = hi[ch] = mix(in[ch] / 255.0, mix(c1, c2, fract(z)), c.intensity);
                }
            },
            kPassTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, LutPassTest,
                         testing::Values(LutCase{"Edge16Full", 16, 1.0f},
                                         LutCase{"Edge16Partial", 16, 0.6f},
                                         LutCase{"Edge33Full", 33, 1.0f}),
                         [](const testing::TestParamInfo<LutCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ColourPassesTest, LutIsSkippedWithoutIntensity) {
    const RgbaImage look = makeLook(16);
    const ImageTexture table(look);
    const RgbaImage frame = testFrames(photo)[1];
    PassHarness renderer;
    KvRenderState state;
    state.lut_texture = table.record();
    for (float intensity : {0.0f, -0.5f, NAN}) {
        state.lookup_intensity = intensity;
        expectSkipped(renderer, frame, &OrvaneRenderer::applyLut, &state);
    }
    expectSkipped(renderer, frame, &OrvaneRenderer::applyLut, nullptr);
}

struct VignetteCase {
    const char* name;
    float amount, feather, highlights, roundness, size;
    std::array<float, 4> crop;
};

void PrintTo(const VignetteCase& c, std::ostream* os) {
    *os << c.name;
}

// The vignette of one pixel in double precision; `noise` stands for the per-pixel dither
// hash, whose single-precision value the GPU computes differently, so the caller brackets it
// with 0 and 1.
void vignetteReference(const VignetteCase& v, int x, int y, int width, int height,
                       const uint8_t* in, double noise, double out[3]) {
    const double rgb[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
    const double cx = pixelCentre(x, width), cy = pixelCentre(y, height);
    const double cropX = (cx - v.crop[0]) / v.crop[2];
    const double cropY = (cy - (1 - v.crop[3] - v.crop[1])) / v.crop[3];
    const double blur = std::min(1.0 - v.feather, 0.99);
    const double opacity = -v.amount;
    const double scaleSize = mix(10, 2, v.size);
    const double sizeW = width * v.crop[2], sizeH = height * v.crop[3];
    const double weightX = mix(1, std::max(1.0, sizeW / sizeH), v.roundness);
    const double weightY = mix(1, std::max(1.0, sizeH / sizeW), v.roundness);
    const double mask = 1 - std::pow(lum(rgb), 2.72) * v.highlights;
    double distX = (cropX - 0.5) * (1 - v.feather / 2);
    double distY = (cropY - 0.5) * (1 - v.feather / 2);
    if (v.roundness >= 0) {
        distX += distX * (weightX - 1);
        distY += distY * (weightY - 1);
    }
    const double order = 1 / mix(0.5, 0.05, std::max(0.0, -static_cast<double>(v.roundness)));
    const double distNorm =
        std::pow(std::pow(std::abs(distX), order) + std::pow(std::abs(distY), order), 1 / order);
    const double offset = 1 + noise / 100 * v.feather;
    const double t = std::clamp((distNorm * scaleSize * offset - 1) / (blur - 1), 0.0, 1.0);
    const double weight = t * t * (3 - 2 * t);
    const double b = mix(0.5, weight / 2, opacity);
    for (int c = 0; c < 3; ++c) {
        const double s = b < 0.5 ? 2 * rgb[c] * b + rgb[c] * rgb[c] * (1 - 2 * b)
                                 : std::sqrt(rgb[c]) * (2 * b - 1) + 2 * rgb[c] * (1 - b);
        out[c] = s * mix(1, weight, opacity * mask);
    }
}

class VignettePassTest : public ColourPassesTest,
                         public testing::WithParamInterface<VignetteCase> {};

TEST_P(VignettePassTest, MatchesTheReference) {
    const VignetteCase& v = GetParam();
    KvRenderState state;
    state.vignette_amount = v.amount;
    state.vignette_feather = v.feather;
    state.vignette_highlights = v.highlights;
    state.vignette_roundness = v.roundness;
    state.vignette_size = v.size;
    std::copy(v.crop.begin(), v.crop.end(), state.crop);

    PassHarness renderer;
    for (const RgbaImage& frame : testFrames(photo)) {
        const RgbaImage output = runPass(renderer, frame, &OrvaneRenderer::applyVignette, state);
        expectWithinReference(
            frame, output,
            [&](int x, int y, const uint8_t* in, double lo[3], double hi[3]) {
                vignetteReference(v, x, y, frame.width, frame.height, in, 0, lo);
                vignetteReference(v, x, y, frame.width, frame.height, in, 1, hi);
            },
            kPassTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, VignettePassTest,
    testing::Values(
        VignetteCase{"Preset", -0.45f, 1.0f, 0.5f, 0.0f, 1.0f, {0, 0, 1, 1}},
        VignetteCase{"LightenRound", 0.3f, 0.3f, 0.2f, 0.6f, 0.5f, {0, 0, 1, 1}},
        VignetteCase{
            "DarkenSquareCropped", -0.8f, 0.6f, 0.0f, -0.5f, 0.7f, {0.05f, 0.1f, 0.9f, 0.8f}}),
    [](const testing::TestParamInfo<VignetteCase>& info) { return std::string(info.param.name); });

TEST_F(ColourPassesTest, VignetteKeepsTheCentreAndDarkensTheCorners) {
    const RgbaImage frame = testFrames(photo)[0];
    KvRenderState state;
    state.vignette_amount = -0.45f;
    state.vignette_feather = 1.0f;
    PassHarness renderer;
    const RgbaImage output = runPass(renderer, frame, &OrvaneRenderer::applyVignette, state);
    // The frame has odd sides, so one pixel sits exactly at distance 0 with weight 1.
    const int cx = frame.width / 2, cy = frame.height / 2;
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(output.at(cx, cy)[c], frame.at(cx, cy)[c], 1) << "channel " << c;
    }
    const int corners[4][2] = {
        {0, 0}, {frame.width - 1, 0}, {0, frame.height - 1}, {frame.width - 1, frame.height - 1}};
    for (const auto& corner : corners) {
        const uint8_t* in = frame.at(corner[0], corner[1]);
        const uint8_t* out = output.at(corner[0], corner[1]);
        EXPECT_LT(byteLum(out), byteLum(in) * 0.8)
            << "corner (" << corner[0] << ", " << corner[1] << ")";
    }
}

TEST_F(ColourPassesTest, VignetteIsSkippedBelowTheThreshold) {
    const RgbaImage frame = testFrames(photo)[1];
    PassHarness renderer;
    KvRenderState state;
    for (float amount : {0.0f, 0.0000005f, -0.0000005f}) {
        state.vignette_amount = amount;
        expectSkipped(renderer, frame, &OrvaneRenderer::applyVignette, &state);
    }
    expectSkipped(renderer, frame, &OrvaneRenderer::applyVignette, nullptr);
}

// A smooth grain image with a different pattern in every channel; whole periods over the
// image keep it continuous where it repeats, and no pattern is symmetric under the turns.
RgbaImage makeGrain(int edge) {
    RgbaImage grain{edge, edge, std::vector<uint8_t>(static_cast<size_t>(edge) * edge * 4)};
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const double u = 2 * kPi * (x + 0.5) / edge, v = 2 * kPi * (y + 0.5) / edge;
            uint8_t* p = grain.at(x, y);
            p[0] = toByte(0.5 + 0.45 * std::sin(u) * std::cos(v));
            p[1] = toByte(0.5 + 0.45 * std::sin(u + 2 * v));
            p[2] = toByte(0.5 + 0.4 * std::cos(2 * u - v));
            p[3] = toByte(0.5 + 0.4 * std::sin(v - 0.5) * std::cos(u));
        }
    }
    return grain;
}

struct GrainCase {
    const char* name;
    int rotation;
    int turnedAs;
    float amount, size, roughness, highlights;
};

void PrintTo(const GrainCase& c, std::ostream* os) {
    *os << c.name;
}

// The blended colour of one pixel for a given grain value, in double precision.
void grainBlend(const GrainCase& g, const uint8_t* in, double sized, double out[3]) {
    const double rgb[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
    const double l = lum(rgb);
    const double highlightsMask = 1 - l * g.highlights;
    const double shadowsMask = 1 - std::pow(1 - l, 4);
    sized = mix(0.5, sized, g.amount * highlightsMask * shadowsMask);
    for (int c = 0; c < 3; ++c) {
        const double d = rgb[c] + 2 * sized - 1;
        out[c] = sized < 0.5 ? std::max(d, 0.0) : std::min(d, 1.0);
    }
}

class GrainPassTest : public ColourPassesTest, public testing::WithParamInterface<GrainCase> {};

TEST_P(GrainPassTest, MatchesTheReferenceWithTheTurnedLookup) {
    const GrainCase& g = GetParam();
    // Smaller than the frames, so that the lookup repeats the image, and a power of two, as
    // the compiled-in grain's edge is: softpipe's linear filter of a repeated texture of
    // another edge takes the wrong texels where both coordinates wrap.
    constexpr int kGrainEdge = 64;
    const RgbaImage grain = makeGrain(kGrainEdge);
    const ImageTexture texture(grain);
    KvRenderState state;
    state.grainTexture = texture.record();
    state.grainTextureSize[0] = state.grainTextureSize[1] = kGrainEdge;
    state.grain_amount = g.amount;
    state.grain_size = g.size;
    state.grain_roughness = g.roughness;
    state.grain_highlights = g.highlights;
    state.globalScreenRotation = g.rotation;

    PassHarness renderer;
    for (const RgbaImage& frame : testFrames(photo)) {
        const RgbaImage output = runPass(renderer, frame, &OrvaneRenderer::applyGrain, state);
        expectWithinReference(
            frame, output,
            [&](int x, int y, const uint8_t* in, double lo[3], double hi[3]) {
                const std::array<double, 2> p =
                    turned(g.turnedAs, pixelCentre(x, frame.width), pixelCentre(y, frame.height));
                const double gx = p[0] * frame.width / kGrainEdge;
                const double gy = p[1] * frame.height / kGrainEdge;
                // The lookup is jittered per pixel by at most a third of a grain texel, from a
                // hash whose single-precision value differs from the double one; the blend
                // grows with the grain value, so the extremes over that square bound it.
                double least = 1, most = 0;
                for (int i = -2; i <= 2; ++i) {
                    for (int j = -2; j <= 2; ++j) {
                        const double u = gx + i / 6.0 / kGrainEdge;
                        const double v = gy + j / 6.0 / kGrainEdge;
                        double m[4];
                        for (int c = 0; c < 4; ++c) {
                            m[c] = sampleLinear(grain, u, v, c, true);
                        }
                        const double sized =
                            mix(mix(m[0], m[2], g.size), mix(m[1], m[3], g.size), g.roughness);
                        least = std::min(least, sized);
                        most = std::max(most, sized);
                    }
                }
                grainBlend(g, in, least, lo);
                grainBlend(g, in, most, hi);
            },
            kPassTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, GrainPassTest,
    testing::Values(GrainCase{"Rotation0Preset", 0, 0, 0.35f, 0.0f, 0.0f, 0.78f},
                    GrainCase{"Rotation1", 1, 1, 0.6f, 0.3f, 0.6f, 0.2f},
                    GrainCase{"Rotation2", 2, 2, 0.8f, 0.7f, 0.2f, 0.5f},
                    GrainCase{"Rotation3", 3, 3, 1.0f, 0.5f, 0.5f, 0.0f},
                    GrainCase{"Rotation7TurnsAs0", 7, 0, 0.6f, 0.3f, 0.6f, 0.2f}),
    [](const testing::TestParamInfo<GrainCase>& info) { return std::string(info.param.name); });

TEST_F(ColourPassesTest, MidGreyGrainLeavesThePixel) {
    // Halfway between 127 and 128 is exactly 0.5.
    RgbaImage grain{8, 8, std::vector<uint8_t>(8 * 8 * 4)};
    for (size_t i = 0; i < grain.pixels.size(); i += 4) {
        grain.pixels[i] = grain.pixels[i + 2] = 127;
        grain.pixels[i + 1] = grain.pixels[i + 3] = 128;
    }
    const ImageTexture texture(grain);
    KvRenderState state;
    state.grainTexture = texture.record();
    state.grain_amount = 1.0f;
    state.grain_roughness = 0.5f;
    PassHarness renderer;
    for (const RgbaImage& frame : testFrames(photo)) {
        const RgbaImage output = runPass(renderer, frame, &OrvaneRenderer::applyGrain, state);
        EXPECT_EQ(output.pixels, frame.pixels);
    }
}

TEST_F(ColourPassesTest, GrainIsSkippedWithoutAmount) {
    const RgbaImage grain = makeGrain(16);
    const ImageTexture texture(grain);
    const RgbaImage frame = testFrames(photo)[1];
    PassHarness renderer;
    KvRenderState state;
    state.grainTexture = texture.record();
    for (float amount : {0.0f, -0.3f, NAN}) {
        state.grain_amount = amount;
        expectSkipped(renderer, frame, &OrvaneRenderer::applyGrain, &state);
    }
    expectSkipped(renderer, frame, &OrvaneRenderer::applyGrain, nullptr);
}

// A gradient overlay with a distinct colour in every corner and a bright cross off centre.
RgbaImage makeOverlay(int width, int height) {
    RgbaImage overlay{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = overlay.at(x, y);
            const bool cross = x == width / 3 || y == height / 4;
            p[0] = static_cast<uint8_t>(cross ? 200 : x * 120 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 100 / (height - 1));
            p[2] = static_cast<uint8_t>(cross ? 30 : (width - 1 - x + y) * 90 / (width + height));
            p[3] = 255;
        }
    }
    return overlay;
}

struct OverlayCase {
    const char* name;
    int rotation;
    int turnedAs;
    float amount;
};

void PrintTo(const OverlayCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlayPassTest : public ColourPassesTest, public testing::WithParamInterface<OverlayCase> {};

TEST_P(OverlayPassTest, ScreenBlendsTheTurnedOverlay) {
    const OverlayCase& o = GetParam();
    const RgbaImage overlay = makeOverlay(40, 30);
    const ImageTexture texture(overlay);
    KvRenderState state;
    state.overlayTexture = texture.record();
    state.overlay_amount = o.amount;
    state.globalScreenRotation = o.rotation;

    PassHarness renderer;
    for (const RgbaImage& frame : testFrames(photo)) {
        const RgbaImage output = runPass(renderer, frame, &OrvaneRenderer::applyOverlay, state);
        expectWithinReference(
            frame, output,
            [&](int x, int y, const uint8_t* in, double lo[3], double hi[3]) {
                const std::array<double, 2> p =
                    turned(o.turnedAs, pixelCentre(x, frame.width), pixelCentre(y, frame.height));
                for (int c = 0; c < 3; ++c) {
                    const double ov = sampleLinear(overlay, p[0], p[1], c, false);
                    lo[c] = hi[c] = 1 - (1 - in[c] / 255.0) * (1 - ov);
                }
            },
            kPassTolerance);
    }
}

// The amount only switches the overlay on: 0.3 blends as 1.0 does.
INSTANTIATE_TEST_SUITE_P(Rotations, OverlayPassTest,
                         testing::Values(OverlayCase{"Rotation0", 0, 0, 1.0f},
                                         OverlayCase{"Rotation0AmountIsASwitch", 0, 0, 0.3f},
                                         OverlayCase{"Rotation1", 1, 1, 1.0f},
                                         OverlayCase{"Rotation2", 2, 2, 1.0f},
                                         OverlayCase{"Rotation3", 3, 3, 0.3f},
                                         OverlayCase{"Rotation7TurnsAs0", 7, 0, 1.0f}),
                         [](const testing::TestParamInfo<OverlayCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ColourPassesTest, OverlayIsSkippedWithoutAmount) {
    const RgbaImage overlay = makeOverlay(40, 30);
    const ImageTexture texture(overlay);
    const RgbaImage frame = testFrames(photo)[1];
    PassHarness renderer;
    KvRenderState state;
    state.overlayTexture = texture.record();
    for (float amount : {0.0f, -1.0f, NAN}) {
        state.overlay_amount = amount;
        expectSkipped(renderer, frame, &OrvaneRenderer::applyOverlay, &state);
    }
    expectSkipped(renderer, frame, &OrvaneRenderer::applyOverlay, nullptr);
}

// How far the roads may differ, in code values. Both convert with the same constants, but the
// packed road filters every Y sample with the chroma of its 2x2 block and filters the block's
// chroma once at the averaged Y, where the effect road filters every pixel with interpolated
// chroma and averages the converted chroma of four pixels; both also quantise to 8 bits in
// between. Besides, the packed road locates Y sample p of a row at (p + 2) / stride and row r
// at r / scanline, a pixel and a half beside and half a pixel below the pixel centre the
// effect passes use, and hashes other coordinates for the vignette's dither and the grain's
// jitter. A missing or misplaced pass moves most values by far more. Either road may also
// round a value the other way (kProgramAgreementTolerance).
constexpr int kRoadChromaTolerance = 6;
constexpr double kRoadMeanTolerance = 1.0;

struct RoadCase {
    const char* name;
    const char* id;
    // Below 1 the packed road mixes the table's colour with the colour before vignette and
    // grain, the effect road with the colour after them: with those looks the roads part by
    // design, so their cases keep the intensity of the selection.
    float intensity;
    // The compiled-in overlay's light falls off fast towards the frame edges, so the shifted
    // locations of the packed road move it by a few code values more than the other looks.
    int lumaTolerance;
    bool vignette, grain, overlay; // the presets of the identifier
};

void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

// The identifiers with presets, and one without, as table files of a directory of the test's
// own.
class BothRoadsTest : public ColourPassesTest, public testing::WithParamInterface<RoadCase> {
protected:
    static void SetUpTestSuite() {
        ColourPassesTest::SetUpTestSuite();
        tables = std::make_unique<TempFolder>();
        const RgbaImage look = makeLook(kRoadLutEdge);
        for (const char* id : kTableIds) {
            tables->write(id, look.pixels);
        }
    }
    static void TearDownTestSuite() {
        tables.reset();
        ColourPassesTest::TearDownTestSuite();
    }

    static constexpr int kRoadLutEdge = 17;
    static constexpr const char* kTableIds[] = {"p4_1.cube.rgb.bin", "p4_1b.cube.rgb.bin",
                                                "p4_1c.cube.rgb.bin", "p4_3.cube.rgb.bin",
                                                "plain.cube.rgb.bin"};
    inline static std::unique_ptr<TempFolder> tables;
};

// The film grain is replaced by an image of the compiled-in size whose fields vary slowly: the
// roads sample it at locations a pixel and a half apart, which the compiled-in noise would turn
// into unrelated values.
constexpr int kCompiledGrainEdge = 1024;

TEST_P(BothRoadsTest, GiveTheSameLook) {
    const RoadCase& c = GetParam();
    const int width = 320, height = 240;
    const RgbPicture picture = cropPicture(photo, width, height);
    const std::vector<uint8_t> input = makeFrame(picture, width, height, NV21, 0);

    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(tables->path().c_str());
    engine.setYUVsize(width, height, width, height, NV21);
    engine.initFilterByStrID(c.id, 0);
    const KvRenderState& selected = engine.internals().state;
    EXPECT_EQ(selected.vignette_amount != 0, c.vignette);
    EXPECT_EQ(selected.grain_amount != 0, c.grain);
    EXPECT_EQ(selected.overlay_amount != 0, c.overlay);
    std::vector<uint8_t> grain = makeGrain(kCompiledGrainEdge).pixels;
    if (c.grain) {
        engine.initGrain(grain.data(), selected.globalScreenRotation, selected.grain_amount,
                         selected.grain_size, selected.grain_highlights, selected.grain_roughness);
    }
    engine.setIntensity(c.intensity);
    ASSERT_FALSE(engine.needCombineShaders());
    std::vector<uint8_t> packed = input;
    engine.applyFilter(packed.data(), NV21);

    // The effect road with the same record and textures, every lens and glitch pass off.
    KvRenderState state = engine.internals().state;
    OrvaneRenderer effect;
    effect.makeOnTheFlyResource();
    effect.setInputYuvDataSize(width, width, height, height);
    std::vector<uint8_t> road = input;
    effect.setInputYuvData(road.data(), NV21);
    effect.render(&state, road.data());
    EXPECT_EQ(LogRecorder::countPrefix("Open GL Error"), 0u);

    const size_t lumaBytes = static_cast<size_t>(width) * height;
    int worst[2] = {0, 0};
    double total[2] = {0, 0};
    size_t changed = 0;
    for (size_t i = 0; i < packed.size(); ++i) {
        const int plane = i < lumaBytes ? 0 : 1;
        const int diff = std::abs(packed[i] - road[i]);
        worst[plane] = std::max(worst[plane], diff);
        total[plane] += diff;
        changed += packed[i] != input[i];
    }
    EXPECT_GT(changed, packed.size() / 2) << "the look changes most bytes";
    EXPECT_LE(worst[0], c.lumaTolerance + kProgramAgreementTolerance);
    EXPECT_LE(worst[1], kRoadChromaTolerance + kProgramAgreementTolerance);
    EXPECT_LT(total[0] / lumaBytes, kRoadMeanTolerance);
    EXPECT_LT(total[1] / (packed.size() - lumaBytes), kRoadMeanTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, BothRoadsTest,
    testing::Values(RoadCase{"VignetteAndGrain", "p4_1.cube.rgb.bin", 1.0f, 4, true, true, false},
                    RoadCase{"Grain", "p4_1b.cube.rgb.bin", 1.0f, 4, false, true, false},
                    RoadCase{"Vignette", "p4_1c.cube.rgb.bin", 1.0f, 4, true, false, false},
                    RoadCase{"Overlay", "p4_3.cube.rgb.bin", 1.0f, 7, false, false, true},
                    RoadCase{"TableOnly", "plain.cube.rgb.bin", 0.7f, 4, false, false, false}),
    [](const testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

} // namespace
