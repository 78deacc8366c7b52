// The specialised packed programs against the general one: for every combination of passes,
// both row kinds (every frame has both), every orientation, a cropped frame with a stride off
// the four-byte grid, an odd scanline and folded rows, the bytes of an engine frame equal those
// the general program draws from the same input and uniforms, up to the rounding of programs
// of different shape.
#include "PackedProgramHarness.h"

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
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace karvex::test;

namespace {

// The engine's frames against the general program.
class PackedProgramsTest : public PackedProgramHarness {
protected:
    // The program is destroyed while the context is current, and before the base class, whose
    // TearDown ends by releasing that context.
    void TearDown() override {
        makeCurrent();
        general.reset();
        PackedProgramHarness::TearDown();
    }

    // Sets the engine up for one bit mask of passes. The vignette bit picks the call that loads
    // the table, while the grain and overlay bits add calls after it. The orientation goes to both
    // initGrain and setOrientation, so the two agree. An intensity below 1 keeps part of the
    // unfiltered colour in the result.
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
            engine.debug_setRgbaOverlay(kAgreementOverlayWidth, kAgreementOverlayHeight,
                                        overlay.data());
        }
        engine.setOrientation(static_cast<DEVICE_ORIENTATION>(orientation));
        engine.setIntensity(0.8f);
    }

    // beginDraw comes first because the renderer is created on the current context and from the
    // copied state. One renderer serves all later draws: it was given the address of the member
    // state, which beginDraw overwrites in place.
    std::vector<uint8_t> drawGeneral() {
        beginDraw();
        if (!general) {
            std::vector<StateParameter> parameters = packedLutParameters(state);
            general.reset(createRenderer(&state, s_vertex, s_rgba_lut, parameters));
        }
        // The general program handles both row kinds, so it is passed twice. If its creation
        // failed, finishDraw draws nothing and the test stops at its null check.
        return finishDraw(general.get(), general.get());
    }

    // Kept as members so that the pointers handed to the engine in select stay valid through the
    // draws that follow.
    std::vector<uint8_t> grain = makeGrainImage();
    std::vector<uint8_t> overlay = makeOverlay(kAgreementOverlayWidth, kAgreementOverlayHeight);
    std::unique_ptr<ShaderRender> general;
};

TEST_P(PackedProgramsTest, EveryCombinationGivesTheBytesOfTheGeneralProgram) {
    const RgbPicture photo = loadSample("coffee.png");
    // A sample without pixels would otherwise reach tiledPicture, which takes a remainder by the
    // photo's height.
    ASSERT_GT(photo.width, 0);
    const AgreementLayout& layout = GetParam();
    engine.setYUVsize(layout.width, layout.height, layout.stride, layout.scanline, layout.type);
    const std::vector<uint8_t> input =
        makeFrame(tiledPicture(photo, layout.width, layout.height), layout.stride, layout.scanline,
                  layout.type, kAgreementPadding);
    for (unsigned int passes = 0; passes < kPackedPassCombinations; ++passes) {
        for (const int orientation : skAgreementOrientations) {
            SCOPED_TRACE("passes " + std::to_string(passes) + ", orientation " +
                         std::to_string(orientation));
            select(passes, orientation);
            // applyFilter works in place, so each round starts from a fresh copy and input stays
            // available for counting the changed bytes.
            std::vector<uint8_t> frame = input;
            // Clearing here ties the two log counts below to this one frame.
            LogRecorder::clear();
            engine.applyFilter(frame.data(), layout.type);
            EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
            EXPECT_EQ(LogRecorder::countPrefix("The specialised"), 0u);
            // Must follow applyFilter, since it draws from the input that call uploaded and from
            // the state it left.
            const std::vector<uint8_t> want = drawGeneral();
            ASSERT_NE(general, nullptr);
            const RenderInternal& render = engine.internals();
            // Of the four layouts only the one of height 10920 may fold, which makes sure that the
            // folded path is really exercised there and nowhere else.
            ASSERT_EQ(render.state.isAdjustHeight != 0, layout.height > 10000);
            EXPECT_TRUE(render.packedPrograms->draws());
            const PackedAgreement agreement = compare(frame, input, want);
            ASSERT_LE(agreement.worst, kProgramAgreementTolerance)
                << "row " << agreement.worstRow << " byte " << agreement.worstByte;
            // Guards against an empty agreement in which both sides merely return the input. The
            // size includes padding bytes, which compare never counts, so padded layouts have to
            // change a larger share of their visible bytes.
            EXPECT_GT(agreement.changed, frame.size() / 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PackedProgramsTest, testing::ValuesIn(skAgreementLayouts),
                         [](const testing::TestParamInfo<AgreementLayout>& info) {
                             // The name becomes part of the test's name, so layout names must be
                             // unique and made of characters that gtest accepts there.
                             return info.param.name;
                         });

} // namespace
