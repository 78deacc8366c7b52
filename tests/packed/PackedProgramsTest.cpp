// The specialised packed programs against the general one: for every combination of passes,
// both row kinds (every frame has both), every orientation, a cropped frame with a stride off
// the four-byte grid, an odd scanline and folded rows, the bytes of an engine frame equal those
// the general program draws from the same input and uniforms, up to the rounding of programs
// of different shape.
#include "PackedReference.h"

#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "TempFolder.h"
#include "TestContext.h"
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
// Orientation codes 0 to 3, and one outside them, which behaves like 3.
const int skOrientations[] = {0, 1, 2, 3, 7};

struct Layout {
    const char* name;
    INPUT_YUV_TYPE type;
    int width, height, stride, scanline;
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

// The engine on its own context, and the general program drawn on that context with a copy of
// the engine's state after each of its frames.
class PackedProgramsTest : public testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tables.valid());
        tables.write("look.bin", makeLook(kLutEdge));
        engine.init(true);
        engine.setStaticLUTPath(tables.path().c_str());
    }
    void TearDown() override {
        makeCurrent();
        general.reset();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &target);
        const EglHelper& egl = engine.internals().egl;
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    void makeCurrent() {
        const EglHelper& egl = engine.internals().egl;
        eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context);
    }

    void select(unsigned int passes, int orientation) {
        if (passes & kPackedVignette) {
            engine.initFilterByStrIDWithVignette("look.bin", -0.45f, 0.8f, 0.5f, 0, 0.3f, 0.9f, 0);
        } else {
            engine.initFilterByStrID("look.bin", 0);
        }
        if (passes & kPackedGrain) {
            engine.initGrain(grain.data(), orientation, 0.35f, 0.4f, 0.78f, 0.3f);
        }
        if (passes & kPackedOverlay) {
            engine.debug_setRgbaOverlay(kOverlayWidth, kOverlayHeight, overlay.data());
        }
        engine.setOrientation(static_cast<DEVICE_ORIENTATION>(orientation));
        engine.setIntensity(0.8f);
    }

    // The general program, drawn as the engine draws it, over the input the engine's last frame
    // uploaded, in the packed layout (rows of the padded stride).
    std::vector<uint8_t> drawGeneral() {
        makeCurrent();
        state = engine.internals().state;
        if (!general) {
            std::vector<StateParameter> parameters = packedLutParameters(state);
            general.reset(createRenderer(&state, s_vertex, s_rgba_lut, parameters));
            glGenTextures(1, &target);
            glGenFramebuffers(1, &framebuffer);
        }
        const int wide = static_cast<int>(state.targetTexture.width);
        const int high = static_cast<int>(state.targetTexture.height);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, wide, high, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, wide, high);
        std::vector<uint8_t> out(static_cast<size_t>(wide) * high * 4);
        if (general) {
            drawPackedFrame(state, *general, *general, wide, engine.internals().scanline, high);
            glReadPixels(0, 0, wide, high, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const EglHelper& egl = engine.internals().egl;
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return out;
    }

    TempFolder tables;
    KarvexRenderInternal engine;
    std::vector<uint8_t> grain = makeGrain();
    std::vector<uint8_t> overlay = makeOverlay(kOverlayWidth, kOverlayHeight);
    KvRenderState state;
    std::unique_ptr<ShaderRender> general;
    GLuint target = 0;
    GLuint framebuffer = 0;

private:
    // Grain with texture in all four channels, so that its size and roughness mixes show.
    static std::vector<uint8_t> makeGrain() {
        std::vector<uint8_t> bytes(static_cast<size_t>(kGrainEdge) * kGrainEdge * 4);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
        }
        return bytes;
    }
};

TEST_P(PackedProgramsTest, EveryCombinationGivesTheBytesOfTheGeneralProgram) {
    const RgbPicture photo = loadSample("coffee.png");
    ASSERT_GT(photo.width, 0);
    const Layout& layout = GetParam();
    engine.setYUVsize(layout.width, layout.height, layout.stride, layout.scanline, layout.type);
    const std::vector<uint8_t> input =
        makeFrame(tiledPicture(photo, layout.width, layout.height), layout.stride, layout.scanline,
                  layout.type, kPadding);
    for (unsigned int passes = 0; passes < kPackedPassCombinations; ++passes) {
        for (const int orientation : skOrientations) {
            SCOPED_TRACE("passes " + std::to_string(passes) + ", orientation " +
                         std::to_string(orientation));
            select(passes, orientation);
            std::vector<uint8_t> frame = input;
            LogRecorder::clear();
            engine.applyFilter(frame.data(), layout.type);
            EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
            EXPECT_EQ(LogRecorder::countPrefix("The specialised"), 0u);
            const std::vector<uint8_t> want = drawGeneral();
            ASSERT_NE(general, nullptr);
            const RenderInternal& render = engine.internals();
            ASSERT_EQ(render.state.isAdjustHeight != 0, layout.height > 10000);
            EXPECT_TRUE(render.packedPrograms->draws());
            const int fold = render.state.isAdjustHeight ? 2 : 1;
            const int paddedRow = render.stride / fold;
            const int chromaRow = render.scanline * fold;
            const FrameShape shape{layout.type, layout.width, layout.height, layout.stride,
                                   layout.scanline};
            size_t changed = 0;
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
                        << "row " << row << " byte " << x << " got " << int(frame[at]) << " want "
                        << expected;
                    changed += frame[at] != input[at];
                }
            }
            EXPECT_GT(changed, frame.size() / 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PackedProgramsTest,
    testing::Values(Layout{"Nv21Aligned", NV21, 96, 64, 96, 64},
                    Layout{"Nv12CroppedStridePlusTwo", NV12, 94, 62, 98, 64},
                    // An odd scanline: the chroma rows still start after an even number of
                    // texture rows.
                    Layout{"Nv21OddScanline", NV21, 96, 61, 96, 63},
                    // 10924 rows need 16386 texels; llvmpipe's 16384 limit folds two rows into
                    // one.
                    Layout{"Nv21FoldedRowsCropped", NV21, 60, 10920, 64, 10924}),
    [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

// Programs are built when a look is selected, never by a frame; a look chosen again reuses its
// programs, and they go with the engine.
TEST(PackedProgramsLifeTest, SelectionBuildsFramesReuseTheEngineDeletes) {
    TestContext context;
    ASSERT_TRUE(context.valid());
    TempFolder tables;
    ASSERT_TRUE(tables.valid());
    tables.write("look.bin", makeLook(kLutEdge));
    const std::vector<GLuint> before = liveProgramsAndShaders();
    {
        KarvexRenderInternal engine;
        engine.init(false);
        engine.setStaticLUTPath(tables.path().c_str());
        engine.setYUVsize(64, 32, 64, 32, NV12);
        std::vector<uint8_t> frame(64 * 48, 90);
        engine.initFilterByStrID("look.bin", 0);
        const size_t selected = liveProgramsAndShaders().size();
        engine.applyFilter(frame.data(), NV12);
        EXPECT_EQ(liveProgramsAndShaders().size(), selected) << "the frame builds nothing";
        engine.initFilterByStrIDWithVignette("look.bin", -0.45f, 0.8f, 0.5f, 0, 0.3f, 0.9f, 0);
        const size_t both = liveProgramsAndShaders().size();
        EXPECT_GT(both, selected) << "another combination has programs of its own";
        engine.applyFilter(frame.data(), NV12);
        engine.initFilterByStrID("look.bin", 0);
        engine.applyFilter(frame.data(), NV12);
        EXPECT_EQ(liveProgramsAndShaders().size(), both) << "a look chosen again reuses them";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(liveProgramsAndShaders(), before);
}

} // namespace
