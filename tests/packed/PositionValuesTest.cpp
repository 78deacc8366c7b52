// The grain values and the vignette ramps, drawn once per geometry, orientation and setting,
// against the two computed per sample: for every combination of passes with the grain or the
// vignette, every orientation, two grain images with two grain and vignette settings, a
// cropped frame with a stride off the four-byte grid, an odd scanline and folded rows, the
// bytes of an engine frame against those the specialised programs that compute them per
// sample draw from the same input and uniforms. The two programs compute the same values, but
// they differ in shape, and a compiler may fuse a multiply and an add in one and not in the
// other: llvmpipe gives the same bytes for the grain alone and with the vignette, and moves one
// or two bytes in a million by a code value with the overlay beside them, zink one in a million
// for the grain alone. The per-sample program of the vignette alone rounds apart from all the
// others, the ramps' program included: there llvmpipe moves about 2 % of the bytes by a code
// value (the ramps give the bytes of the per-sample vignette with the grain or the overlay). One
// engine goes through all of them, so stale values of an earlier geometry, orientation, setting or
// image would show.
#include "PackedProgramHarness.h"

#include "LogRecorder.h"
#include "TempFolder.h"
#include "Tolerance.h"
#include "engine/KarvexRenderInternal.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"
#include "packed/PackedPrograms.h"

#include "KarvexRender.h"
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace karvex::test;

namespace {

// At most one byte in this many rounds the other way; with the vignette alone, one in
// kVignetteAloneBytes.
constexpr size_t kRareBytes = 1000;
constexpr size_t kVignetteAloneBytes = 20;
const unsigned int skPositionPasses[] = {kPackedGrain,
                                         kPackedVignette,
                                         kPackedGrain | kPackedVignette,
                                         kPackedGrain | kPackedOverlay,
                                         kPackedVignette | kPackedOverlay,
                                         kPackedGrain | kPackedVignette | kPackedOverlay};

struct Settings {
    unsigned int grainSeed;
    float grainAmount, grainSize, grainHighlights, grainRoughness;
    // A darkening, rounder vignette and a lightening one whose roughness reshapes its edge.
    float vignetteAmount, feather, vignetteHighlights, roundness, vignetteSize;
};

const Settings skSettings[] = {
    {2654435761u, 0.35f, 0.4f, 0.78f, 0.3f, -0.45f, 0.8f, 0.5f, 0.3f, 0.9f},
    {40503u, 0.6f, 0.9f, 0.2f, 0.7f, 0.35f, 0.3f, 0.7f, -0.6f, 0.2f}};

// The engine's frames against the specialised programs that compute the values per sample.
class PositionValuesTest : public PackedProgramHarness {
protected:
    void TearDown() override {
        makeCurrent();
        perSample.clear();
        PackedProgramHarness::TearDown();
    }

    void select(unsigned int passes, int orientation, const Settings& settings,
                std::vector<uint8_t>& grain) {
        if (passes & kPackedVignette) {
            engine.initFilterByStrIDWithVignette("look.bin", settings.vignetteAmount,
                                                 settings.feather, settings.vignetteHighlights, 0,
                                                 settings.roundness, settings.vignetteSize, 0);
        } else {
            engine.initFilterByStrID("look.bin", 0);
        }
        if (passes & kPackedGrain) {
            engine.initGrain(grain.data(), orientation, settings.grainAmount, settings.grainSize,
                             settings.grainHighlights, settings.grainRoughness);
        }
        if (passes & kPackedOverlay) {
            engine.debug_setRgbaOverlay(kAgreementOverlayWidth, kAgreementOverlayHeight,
                                        overlay.data());
        }
        engine.setOrientation(static_cast<DEVICE_ORIENTATION>(orientation));
        engine.setIntensity(0.8f);
    }

    // The programs that compute the values per sample, drawn as the engine draws its own, over
    // the input the engine's last frame uploaded, in the packed layout (rows of the padded
    // stride).
    std::vector<uint8_t> drawPerSample(unsigned int passes) {
        beginDraw();
        Pair& pair = perSample[passes];
        if (!pair.luma) {
            pair.luma = build(passes, PackedRows::kLuma);
            pair.chroma = build(passes, PackedRows::kChroma);
        }
        return finishDraw(pair.luma.get(), pair.chroma.get());
    }

    struct Pair {
        std::unique_ptr<ShaderRender> luma;
        std::unique_ptr<ShaderRender> chroma;
    };

    std::unique_ptr<ShaderRender> build(unsigned int passes, PackedRows rows) {
        const std::string source =
            specialisedPackedSource(passes, rows, PackedPositionForm::kPerSample);
        std::vector<StateParameter> parameters = packedLutParameters(state);
        return std::unique_ptr<ShaderRender>(
            createRenderer(&state, s_vertex, source.c_str(), parameters));
    }

    std::vector<uint8_t> overlay = makeOverlay(kAgreementOverlayWidth, kAgreementOverlayHeight);
    std::map<unsigned int, Pair> perSample;
};

TEST_P(PositionValuesTest, EveryCombinationGivesTheBytesOfTheValuesComputedPerSample) {
    const RgbPicture photo = loadSample("coffee.png");
    ASSERT_GT(photo.width, 0);
    const AgreementLayout& layout = GetParam();
    engine.setYUVsize(layout.width, layout.height, layout.stride, layout.scanline, layout.type);
    const std::vector<uint8_t> input =
        makeFrame(tiledPicture(photo, layout.width, layout.height), layout.stride, layout.scanline,
                  layout.type, kAgreementPadding);
    for (const Settings& settings : skSettings) {
        std::vector<uint8_t> grain = makeGrainImage(settings.grainSeed);
        for (const unsigned int passes : skPositionPasses) {
            for (const int orientation : skAgreementOrientations) {
                SCOPED_TRACE("grain seed " + std::to_string(settings.grainSeed) + ", passes " +
                             std::to_string(passes) + ", orientation " +
                             std::to_string(orientation));
                select(passes, orientation, settings, grain);
                std::vector<uint8_t> frame = input;
                LogRecorder::clear();
                engine.applyFilter(frame.data(), layout.type);
                EXPECT_EQ(LogRecorder::countPrefix("GL error"), 0u);
                EXPECT_EQ(LogRecorder::countPrefix("No float render target"), 0u);
                const std::vector<uint8_t> want = drawPerSample(passes);
                const RenderInternal& render = engine.internals();
                ASSERT_TRUE(render.packedPrograms->draws());
                const PackedAgreement agreement = compare(frame, input, want);
                ASSERT_LE(agreement.worst, kProgramAgreementTolerance)
                    << "row " << agreement.worstRow << " byte " << agreement.worstByte;
                EXPECT_GT(agreement.changed, frame.size() / 2);
                const size_t rarity = passes == kPackedVignette ? kVignetteAloneBytes : kRareBytes;
                EXPECT_LE(agreement.differing * rarity, agreement.visible);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PositionValuesTest, testing::ValuesIn(skAgreementLayouts),
                         [](const testing::TestParamInfo<AgreementLayout>& info) {
                             return info.param.name;
                         });

} // namespace
