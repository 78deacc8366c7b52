// The grain values, drawn once per geometry, orientation and grain settings, against the grain
// looked up per sample: for every combination of passes with the grain, every orientation, two
// grain images and settings, a cropped frame with a stride off the four-byte grid, an odd
// scanline and folded rows, the bytes of an engine frame against those the specialised
// programs that look the grain up draw from the same input and uniforms. The two programs
// compute the same values, but they differ in shape, and a compiler may fuse a multiply and an
// add in one and not in the other: llvmpipe gives the same bytes for the grain alone and moves
// one or two bytes in a million by a code value with the vignette or the overlay beside it,
// zink one in a million for the grain alone. One engine goes through all of them, so stale
// values of an earlier geometry, orientation, setting or image would show.
#include "PackedReference.h"

#include "LogRecorder.h"
#include "TempFolder.h"
#include "Tolerance.h"
#include "engine/KarvexRenderInternal.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"
#include "packed/PackedPrograms.h"

#include "KarvexRender.h"
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <string>

using namespace karvex::test;

namespace {

constexpr int kLutEdge = 16;
constexpr int kGrainEdge = 1024;
constexpr int kOverlayWidth = 40;
constexpr int kOverlayHeight = 30;
constexpr uint8_t kPadding = 0xA5;
const int skOrientations[] = {0, 1, 2, 3, 7};
// At most one byte in this many rounds the other way.
constexpr size_t kRareBytes = 1000;
const unsigned int skGrainPasses[] = {kPackedGrain, kPackedGrain | kPackedVignette,
                                      kPackedGrain | kPackedOverlay,
                                      kPackedGrain | kPackedVignette | kPackedOverlay};

struct GrainSettings {
    unsigned int seed;
    float amount, size, highlights, roughness;
};

const GrainSettings skSettings[] = {{2654435761u, 0.35f, 0.4f, 0.78f, 0.3f},
                                    {40503u, 0.6f, 0.9f, 0.2f, 0.7f}};

struct Layout {
    const char* name;
    INPUT_YUV_TYPE type;
    int width, height, stride, scanline;
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

std::vector<uint8_t> makeGrain(unsigned int seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(kGrainEdge) * kGrainEdge * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i * seed) >> 24);
    }
    return bytes;
}

// The engine on its own context, and the specialised programs that look the grain up, drawn
// on that context with a copy of the engine's state after each of its frames.
class GrainValuesTest : public testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tables.valid());
        tables.write("look.bin", makeLook(kLutEdge));
        engine.init(true);
        engine.setStaticLUTPath(tables.path().c_str());
    }
    void TearDown() override {
        makeCurrent();
        lookedUp.clear();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &target);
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

    void select(unsigned int passes, int orientation, const GrainSettings& settings,
                std::vector<uint8_t>& grain) {
        if (passes & kPackedVignette) {
            engine.initFilterByStrIDWithVignette("look.bin", -0.45f, 0.8f, 0.5f, 0, 0.3f, 0.9f, 0);
        } else {
            engine.initFilterByStrID("look.bin", 0);
        }
        engine.initGrain(grain.data(), orientation, settings.amount, settings.size,
                         settings.highlights, settings.roughness);
        if (passes & kPackedOverlay) {
            engine.debug_setRgbaOverlay(kOverlayWidth, kOverlayHeight, overlay.data());
        }
        engine.setOrientation(static_cast<DEVICE_ORIENTATION>(orientation));
        engine.setIntensity(0.8f);
    }

    // The programs that look the grain up, drawn as the engine draws its own, over the input
    // the engine's last frame uploaded, in the packed layout (rows of the padded stride).
    std::vector<uint8_t> drawLookedUp(unsigned int passes) {
        makeCurrent();
        state = engine.internals().state;
        if (!target) {
            glGenTextures(1, &target);
            glGenFramebuffers(1, &framebuffer);
        }
        Pair& pair = lookedUp[passes];
        if (!pair.luma) {
            pair.luma = build(passes, PackedRows::kLuma);
            pair.chroma = build(passes, PackedRows::kChroma);
        }
        const int wide = static_cast<int>(state.targetTexture.width);
        const int high = static_cast<int>(state.targetTexture.height);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, wide, high, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, wide, high);
        std::vector<uint8_t> out(static_cast<size_t>(wide) * high * 4);
        if (pair.luma && pair.chroma) {
            drawPackedFrame(state, *pair.luma, *pair.chroma, wide, engine.internals().scanline,
                            high);
            glReadPixels(0, 0, wide, high, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        release();
        return out;
    }

    struct Pair {
        std::unique_ptr<ShaderRender> luma;
        std::unique_ptr<ShaderRender> chroma;
    };

    std::unique_ptr<ShaderRender> build(unsigned int passes, PackedRows rows) {
        const std::string source =
            specialisedPackedSource(passes, rows, PackedGrainForm::kLookedUp);
        std::vector<StateParameter> parameters = packedLutParameters(state);
        return std::unique_ptr<ShaderRender>(
            createRenderer(&state, s_vertex, source.c_str(), parameters));
    }

    TempFolder tables;
    KarvexRenderInternal engine;
    std::vector<uint8_t> overlay = makeOverlay(kOverlayWidth, kOverlayHeight);
    KvRenderState state;
    std::map<unsigned int, Pair> lookedUp;
    GLuint target = 0;
    GLuint framebuffer = 0;
};

TEST_P(GrainValuesTest, EveryCombinationGivesTheBytesOfTheGrainLookedUp) {
    const RgbPicture photo = loadSample("coffee.png");
    ASSERT_GT(photo.width, 0);
    const Layout& layout = GetParam();
    engine.setYUVsize(layout.width, layout.height, layout.stride, layout.scanline, layout.type);
    const std::vector<uint8_t> input =
        makeFrame(tiledPicture(photo, layout.width, layout.height), layout.stride, layout.scanline,
                  layout.type, kPadding);
    const FrameShape shape{layout.type, layout.width, layout.height, layout.stride,
                           layout.scanline};
    for (const GrainSettings& settings : skSettings) {
        std::vector<uint8_t> grain = makeGrain(settings.seed);
        for (const unsigned int passes : skGrainPasses) {
            for (const int orientation : skOrientations) {
                SCOPED_TRACE("grain seed " + std::to_string(settings.seed) + ", passes " +
                             std::to_string(passes) + ", orientation " +
                             std::to_string(orientation));
                select(passes, orientation, settings, grain);
                std::vector<uint8_t> frame = input;
                LogRecorder::clear();
                engine.applyFilter(frame.data(), layout.type);
                EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
                EXPECT_EQ(LogRecorder::countPrefix("No float render target"), 0u);
                const std::vector<uint8_t> want = drawLookedUp(passes);
                const RenderInternal& render = engine.internals();
                ASSERT_TRUE(render.packedPrograms->draws());
                const int fold = render.state.isAdjustHeight ? 2 : 1;
                const int paddedRow = render.stride / fold;
                const int chromaRow = render.scanline * fold;
                size_t changed = 0;
                size_t differing = 0;
                size_t visible = 0;
                const int rows = layout.scanline + (layout.scanline + 1) / 2;
                for (int row = 0; row < rows; ++row) {
                    const int textureRow =
                        row < layout.scanline ? row : chromaRow + row - layout.scanline;
                    for (int x = 0; x < layout.stride; ++x) {
                        if (!isVisible(shape, textureRow, x, chromaRow)) {
                            continue;
                        }
                        const size_t at = static_cast<size_t>(row) * layout.stride + x;
                        const int expected = want[static_cast<size_t>(textureRow) * paddedRow + x];
                        ASSERT_LE(std::abs(frame[at] - expected), kProgramAgreementTolerance)
                            << "row " << row << " byte " << x << " input " << int(input[at]);
                        differing += frame[at] != expected;
                        ++visible;
                        changed += frame[at] != input[at];
                    }
                }
                EXPECT_GT(changed, frame.size() / 2);
                EXPECT_LE(differing * kRareBytes, visible);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GrainValuesTest,
    testing::Values(Layout{"Nv21Aligned", NV21, 96, 64, 96, 64},
                    Layout{"Nv12CroppedStridePlusTwo", NV12, 94, 62, 98, 64},
                    Layout{"Nv21OddScanline", NV21, 96, 61, 96, 63},
                    // 10924 rows need 16386 texels; llvmpipe's 16384 limit folds two rows into
                    // one.
                    Layout{"Nv21FoldedRowsCropped", NV21, 60, 10920, 64, 10924}),
    [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

} // namespace
