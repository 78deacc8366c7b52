// Reads at texel centres are nearest reads: the packed road's Y rows (their own texel and the
// chroma texel above it) and the effect road's Y plane on the way in, its frame on the way out
// and in the vignette, grain, lookup, overlay and bloom-blend passes. Each frame is compared,
// byte for byte, with the same frame read through the linear filter, as those reads were made
// before: a linear sampler object bound to unit 0, where every one of those reads happens,
// overrides the filter the engine sets on the texture. Every look, orientation, layout and
// buffer form, over geometries with odd scanlines and strides off the four-byte grid. Where the
// implementation's linear filter returns the texel at its centre (llvmpipe, lavapipe) the bytes
// are the same; where its weights there do not round to zero (softpipe) the linear reads were
// off by their rounding, and the bytes agree within it.
#include "engine/KarvexRenderInternal.h"

#include "LogRecorder.h"
#include "PackedReference.h"
#include "TempFolder.h"
#include "Tolerance.h"
#include "YuvReference.h"
#include "gl/GLUtils.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"

#include "KarvexRender.h"
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kLutEdge = 16;
// initGrain takes an image of the film grain's size.
constexpr int kOverlayWidth = 40;
constexpr int kOverlayHeight = 30;
constexpr uint8_t kPadding = 0xA5;
const char kLook[] = "look.bin";
// The film-grain preset with a vignette, on the look's table.
const char kGrainVignette[] = "p4_1.cube.rgb.bin";
constexpr int kGlitchSeed = 0xA0303;
const char kSpriteSeed[] = "{\"s\":2000,\"g\":0}";
constexpr long long kFrameTimeUs = 2000000;

// A look: the packed road's passes, or effect flags over every colour pass.
struct Look {
    unsigned int passes;
    unsigned int effects;
};

const Look skLooks[] = {
    {0, 0},
    {kPackedVignette, 0},
    {kPackedGrain, 0},
    {kPackedOverlay, 0},
    {kPackedVignette | kPackedGrain, 0},
    {kPackedVignette | kPackedOverlay, 0},
    {kPackedGrain | kPackedOverlay, 0},
    {kPackedVignette | kPackedGrain | kPackedOverlay, 0},
    {0, KARVEX_EFFECT_BLOOM},
    {0, KARVEX_EFFECT_GLITCH},
    {0, KARVEX_EFFECT_FRINGING},
    {0, KARVEX_EFFECT_SPRITES},
};

struct Shape {
    int width, height, stride, scanline;
};

const Shape skShapes[] = {
    {64, 48, 64, 48},   {94, 62, 98, 64}, {96, 61, 96, 63}, {62, 40, 66, 44}, {66, 36, 68, 37},
    {100, 30, 102, 31}, {48, 48, 52, 50}, {16, 6, 16, 6},   {34, 10, 38, 13},
};

const INPUT_YUV_TYPE skLayouts[] = {NV21, NV12, YV12};

// The largest difference between two frames of the same size.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// 1 where a linear read at the fragment's texel centre differs from the texel in any way, 0
// where it returns the texel: a difference far below a code value still moves the bytes that
// the engine computes from the read.
const char s_compareAtCentres[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D linearReads;
uniform sampler2D nearestReads;
varying vec4 coord;
void main() {
    bvec4 differs = notEqual(texture2D(linearReads, coord.xy), texture2D(nearestReads, coord.xy));
    gl_FragColor = vec4(any(differs) ? 1.0 : 0.0);
}
)SHADER";

// Whether the current context's linear filter returns each texel of a texture of `width` x
// `height` texels read at the centres of a target of its size, as the engine reads its frames.
// `linear` is a sampler object of linear filtering, bound to unit 0 meanwhile.
bool linearIsExactAtCentres(int width, int height, GLuint linear) {
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        texels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    }
    Texture source;
    Texture target;
    GLUtils::createTexture(source, width, height, 4, texels.data(), 1);
    GLUtils::createTexture(target, width, height, 4, nullptr, 1);
    unsigned fbo = GLUtils::createFBO();
    GLUtils::selectTextureToFBO(fbo, target, false);
    const std::shared_ptr<Shader> compare = Shader::Make(s_compareAtCentres);
    std::vector<uint8_t> differs(texels.size(), 1);
    if (compare && compare->useShader()) {
        GLUtils::bind(source, 1, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        GLUtils::bind(source, 0, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        glBindSampler(0, linear);
        compare->setInt("linearReads", 0);
        compare->setInt("nearestReads", 1);
        compare->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, differs.data());
        glBindSampler(0, 0);
    }
    glUseProgram(0);
    GLUtils::unbindFbo();
    GLUtils::deleteFBO(fbo);
    GLUtils::deleteTexture(source);
    GLUtils::deleteTexture(target);
    return std::all_of(differs.begin(), differs.end(), [](uint8_t d) { return d == 0; });
}

class ExactReadsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tables.valid());
        tables.write(kLook, makeLook(kLutEdge));
        tables.write(kGrainVignette, makeLook(kLutEdge));
        engine.init(true);
        engine.setStaticLUTPath(tables.path().c_str());
        makeCurrent();
        glGenSamplers(1, &linear);
        glSamplerParameteri(linear, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(linear, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(linear, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(linear, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        release();
    }
    void TearDown() override {
        makeCurrent();
        glBindSampler(0, 0);
        glDeleteSamplers(1, &linear);
        release();
    }

    void makeCurrent() {
        const EglHelper& egl = engine.internals().egl;
        eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context);
    }
    void release() {
        const EglHelper& egl = engine.internals().egl;
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // The engine's own context holds no state of the caller's: unit 0 keeps the sampler
    // between the engine's calls.
    void readLinear(bool on) {
        makeCurrent();
        glBindSampler(0, on ? linear : 0);
        release();
    }

    void select(const Look& look, int orientation) {
        if (look.effects != 0) {
            engine.initFilterByStrID(kGrainVignette, look.effects);
            engine.debug_setRgbaOverlay(kOverlayWidth, kOverlayHeight, overlay.data());
            engine.setGlitchSeed(kGlitchSeed);
            if (look.effects & KARVEX_EFFECT_SPRITES) {
                engine.setZorbelSeed(kSpriteSeed);
            }
            engine.setFrameTime(kFrameTimeUs);
        } else {
            if (look.passes & kPackedVignette) {
                engine.initFilterByStrIDWithVignette(kLook, -0.45f, 0.8f, 0.5f, 0, 0.3f, 0.9f, 0);
            } else {
                engine.initFilterByStrID(kLook, 0);
            }
            if (look.passes & kPackedGrain) {
                engine.initGrain(grain.data(), orientation, 0.35f, 0.4f, 0.78f, 0.3f);
            }
            if (look.passes & kPackedOverlay) {
                engine.debug_setRgbaOverlay(kOverlayWidth, kOverlayHeight, overlay.data());
            }
        }
        engine.setOrientation(static_cast<DEVICE_ORIENTATION>(orientation));
        engine.setIntensity(0.8f);
    }

    std::vector<uint8_t> filtered(const std::vector<uint8_t>& input, INPUT_YUV_TYPE type,
                                  bool twoBuffers, int chromaStart) {
        std::vector<uint8_t> frame = input;
        if (twoBuffers) {
            std::vector<uint8_t> chroma(frame.begin() + chromaStart, frame.end());
            engine.applyFilter(frame.data(), chroma.data(), type);
            std::copy(chroma.begin(), chroma.end(), frame.begin() + chromaStart);
        } else {
            engine.applyFilter(frame.data(), type);
        }
        return frame;
    }

    TempFolder tables;
    KarvexRenderInternal engine;
    GLuint linear = 0;
    // Whether linear reads at texel centres return the texels of a frame of `shape`: those of
    // the effect road's frame and those of the packed frame.
    bool linearIsExactFor(const Shape& shape) {
        makeCurrent();
        const bool exact = linearIsExactAtCentres(shape.width, shape.height, linear) &&
                           linearIsExactAtCentres(shape.stride / 4, shape.scanline * 3 / 2, linear);
        release();
        return exact;
    }
    std::vector<uint8_t> grain = makeGrainImage();
    std::vector<uint8_t> overlay = makeOverlay(kOverlayWidth, kOverlayHeight);
};

TEST_F(ExactReadsTest, EveryLookGivesTheBytesOfLinearReads) {
    const RgbPicture photo = loadSample("coffee.png");
    ASSERT_GT(photo.width, 0);
    for (const Shape& shape : skShapes) {
        const bool exactLinear = linearIsExactFor(shape);
        for (const INPUT_YUV_TYPE type : skLayouts) {
            engine.setYUVsize(shape.width, shape.height, shape.stride, shape.scanline, type);
            const std::vector<uint8_t> input =
                makeFrame(tiledPicture(photo, shape.width, shape.height), shape.stride,
                          shape.scanline, type, kPadding);
            const int chromaStart = shape.stride * shape.scanline;
            for (const Look& look : skLooks) {
                for (int orientation = 0; orientation < 4; ++orientation) {
                    select(look, orientation);
                    for (const bool twoBuffers : {false, true}) {
                        SCOPED_TRACE(
                            std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                            " stride " + std::to_string(shape.stride) + " scanline " +
                            std::to_string(shape.scanline) + ", layout " + std::to_string(type) +
                            ", passes " + std::to_string(look.passes) + ", effects " +
                            std::to_string(look.effects) + ", orientation " +
                            std::to_string(orientation) +
                            (twoBuffers ? ", two buffers" : ", one buffer"));
                        LogRecorder::clear();
                        const std::vector<uint8_t> exact =
                            filtered(input, type, twoBuffers, chromaStart);
                        readLinear(true);
                        const std::vector<uint8_t> linearReads =
                            filtered(input, type, twoBuffers, chromaStart);
                        readLinear(false);
                        EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
                        ASSERT_NE(exact, input);
                        ASSERT_LE(largestDifference(exact, linearReads),
                                  exactLinear ? 0 : kBlendTolerance);
                    }
                }
            }
        }
    }
}

} // namespace
