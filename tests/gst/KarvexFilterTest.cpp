// karvexfilter in a GstHarness, frame by frame: every output is compared byte for byte with
// the engine's own output for the same frame, run through the public interface in the layout
// the element hands it.
#include "ElementSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace karvex::gst::test {
namespace {

struct LayoutCase {
    const char* name;
    GstVideoFormat format;
    int width;
    int height;
    int stride;       // 0: GStreamer's default layout
    int gapRows;      // rows between the Y plane and the chroma, in the custom layout
    int chromaStride; // 0: the custom layout's stride (halved for planar formats)
    // The engine's layout the element works in: the frame itself, or its staging copy.
    EngineLayout engine;
    bool staged; // the staging frame's padding starts as zeros, the frame's own as kPadding
};

// One-buffer form on contiguous planes (padded rows of odd sizes among them), the two-buffer
// form on planes apart, and the staging copy where the engine cannot read the planes as they
// lie: NV12 whose chroma rows have their own stride, odd YV12 sizes and I420's plane order,
// staged as NV12.
const LayoutCase kLayouts[] = {
    {"Nv12", GST_VIDEO_FORMAT_NV12, 640, 360, 0, 0, 0, {NV12, 640, 360}, false},
    {"Nv21OddSize", GST_VIDEO_FORMAT_NV21, 321, 179, 0, 0, 0, {NV21, 324, 180}, false},
    {"Nv12PaddedRowsPlanesApart",
     GST_VIDEO_FORMAT_NV12,
     330,
     186,
     352,
     6,
     0,
     {NV12, 352, 186},
     false},
    {"Nv21PaddedRowsScanline", GST_VIDEO_FORMAT_NV21, 330, 185, 336, 1, 0, {NV21, 336, 186}, false},
    {"Nv12OddWidthOwnChromaStride",
     GST_VIDEO_FORMAT_NV12,
     321,
     180,
     321,
     0,
     328,
     {NV12, 324, 180},
     true},
    {"Yv12", GST_VIDEO_FORMAT_YV12, 320, 240, 0, 0, 0, {YV12, 320, 240}, false},
    {"Yv12OddWidth", GST_VIDEO_FORMAT_YV12, 161, 92, 0, 0, 0, {NV12, 164, 92}, true},
    {"Yv12PaddedRows", GST_VIDEO_FORMAT_YV12, 320, 180, 384, 4, 0, {NV12, 320, 180}, true},
    {"I420", GST_VIDEO_FORMAT_I420, 322, 180, 0, 0, 0, {NV12, 324, 180}, true},
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// A look on the packed road, then, mid-stream, effects on the effect road: each output is
// the engine's own, and the padding is untouched.
TEST_P(LayoutTest, OutputIsTheEnginesOwnAndPaddingIsUntouched) {
    const LayoutCase& c = GetParam();
    const TestFrame frame(c.format, c.width, c.height, c.stride, c.gapRows, c.chromaStride);
    Harness harness(elementWith(kLook));
    harness.setCaps(frame.caps());
    ReferenceEngine reference;
    const uint8_t padding = c.staged ? 0 : kPadding;

    reference.select(kLook, 0, 1.0f);
    const std::vector<uint8_t> look = harness.push(frame);
    EXPECT_EQ(firstDifference(look, reference.filter(frame, c.engine, padding, 0), frame), "");
    EXPECT_NE(look, frame.bytes);

    g_object_set(harness.element(), "effects", KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_FRINGING,
                 "intensity", 0.5f, nullptr);
    reference.select(kLook, KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_FRINGING, 0.5f);
    const std::vector<uint8_t> effects = harness.push(frame, kFrameDuration);
    EXPECT_EQ(
        firstDifference(effects,
                        reference.filter(frame, c.engine, padding, microsecondsOf(kFrameDuration)),
                        frame),
        "");
    EXPECT_NE(effects, look);
    EXPECT_EQ(harness.nextWarning(), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

enum class ChromaPlacement {
    Default,     // GStreamer's layout: for NV12 and NV21 the chroma after an even row count
    RightAfterY, // NV12 and NV21: the chroma right after the last Y row, also an odd one
    PlanesApart, // NV12 and NV21: the chroma two rows after the Y plane; planar: padded rows
};

struct ChromaRowsCase {
    const char* name;
    GstVideoFormat format;
    ChromaPlacement placement;
    unsigned int effects;
};

// The monochrome table makes every chroma sample 128: each visible chroma row of each height,
// in each layout and on both roads, shows whether the engine filtered it.
const ChromaRowsCase kChromaRows[] = {
    {"Nv12", GST_VIDEO_FORMAT_NV12, ChromaPlacement::Default, 0},
    {"Nv12EffectRoad", GST_VIDEO_FORMAT_NV12, ChromaPlacement::Default, KARVEX_EFFECT_BLOOM},
    {"Nv12RightAfterY", GST_VIDEO_FORMAT_NV12, ChromaPlacement::RightAfterY, 0},
    {"Nv12RightAfterYEffectRoad", GST_VIDEO_FORMAT_NV12, ChromaPlacement::RightAfterY,
     KARVEX_EFFECT_BLOOM},
    {"Nv12PlanesApart", GST_VIDEO_FORMAT_NV12, ChromaPlacement::PlanesApart, 0},
    {"Nv12PlanesApartEffectRoad", GST_VIDEO_FORMAT_NV12, ChromaPlacement::PlanesApart,
     KARVEX_EFFECT_BLOOM},
    {"Nv21", GST_VIDEO_FORMAT_NV21, ChromaPlacement::Default, 0},
    {"Nv21EffectRoad", GST_VIDEO_FORMAT_NV21, ChromaPlacement::Default, KARVEX_EFFECT_BLOOM},
    {"Nv21RightAfterY", GST_VIDEO_FORMAT_NV21, ChromaPlacement::RightAfterY, 0},
    {"Nv21PlanesApart", GST_VIDEO_FORMAT_NV21, ChromaPlacement::PlanesApart, 0},
    {"Nv21PlanesApartEffectRoad", GST_VIDEO_FORMAT_NV21, ChromaPlacement::PlanesApart,
     KARVEX_EFFECT_BLOOM},
    {"Yv12", GST_VIDEO_FORMAT_YV12, ChromaPlacement::Default, 0},
    {"Yv12EffectRoad", GST_VIDEO_FORMAT_YV12, ChromaPlacement::Default, KARVEX_EFFECT_BLOOM},
    {"Yv12PaddedRowsEffectRoad", GST_VIDEO_FORMAT_YV12, ChromaPlacement::PlanesApart,
     KARVEX_EFFECT_BLOOM},
    {"I420", GST_VIDEO_FORMAT_I420, ChromaPlacement::Default, 0},
    {"I420EffectRoad", GST_VIDEO_FORMAT_I420, ChromaPlacement::Default, KARVEX_EFFECT_BLOOM},
    {"I420PaddedRows", GST_VIDEO_FORMAT_I420, ChromaPlacement::PlanesApart, 0},
};

class ChromaRowsTest : public testing::TestWithParam<ChromaRowsCase> {};

TEST_P(ChromaRowsTest, EveryVisibleChromaRowIsFiltered) {
    constexpr int kNeutral = 128;
    constexpr int kTolerance = 3;
    const ChromaRowsCase& c = GetParam();
    Harness harness(elementWith("mono.cube.rgb.bin", c.effects ? "bloom" : "0"));
    struct Size {
        int width, height;
    };
    GstClockTime pts = 0;
    for (const Size size : {Size{320, 238}, Size{322, 237}, Size{16, 9}, Size{4, 3}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const bool semiPlanar =
            c.format == GST_VIDEO_FORMAT_NV12 || c.format == GST_VIDEO_FORMAT_NV21;
        const int padded = semiPlanar ? size.width + 8 : size.width * 2 + 16;
        const int stride = c.placement == ChromaPlacement::Default ? 0 : padded;
        const int gapRows = c.placement == ChromaPlacement::PlanesApart && semiPlanar ? 2 : 0;
        const TestFrame frame(c.format, size.width, size.height, stride, gapRows);
        harness.setCaps(frame.caps());
        TestFrame out = frame;
        out.bytes = harness.push(frame, pts);
        pts += kFrameDuration;
        ASSERT_EQ(out.bytes.size(), frame.bytes.size());
        for (size_t p = 1; p < frame.planes.size(); ++p) {
            for (int r = 0; r < frame.planes[p].rows; ++r) {
                int worst = 0;
                for (int x = 0; x < frame.planes[p].bytes; ++x) {
                    worst = std::max(worst, std::abs(out.at(p, r)[x] - kNeutral));
                }
                EXPECT_LE(worst, kTolerance)
                    << "plane " << p << ", chroma row " << r << " of " << frame.planes[p].rows;
            }
        }
    }
    EXPECT_EQ(harness.nextWarning(), "");
}

INSTANTIATE_TEST_SUITE_P(Heights, ChromaRowsTest, testing::ValuesIn(kChromaRows),
                         [](const testing::TestParamInfo<ChromaRowsCase>& info) {
                             return std::string(info.param.name);
                         });

struct CapsSequenceCase {
    const char* name;
    GstVideoFormat first;
    GstVideoFormat then;
    const char* filter;
};

// A format change mid-stream with the grain presets: the frame after it is that of a fresh
// element started at the new caps.
const CapsSequenceCase kCapsSequences[] = {
    {"Yv12ThenNv12Grain", GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV12, "p4_1b.cube.rgb.bin"},
    {"Yv12ThenNv12VignetteAndGrain", GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV12,
     "p4_1.cube.rgb.bin"},
    {"Yv12ThenNv21Grain", GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV21, "p4_1b.cube.rgb.bin"},
    {"Nv12ThenYv12VignetteAndGrain", GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_YV12,
     "p4_1.cube.rgb.bin"},
    {"I420ThenNv21VignetteAndGrain", GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_NV21,
     "p4_1.cube.rgb.bin"},
};

class CapsSequenceTest : public testing::TestWithParam<CapsSequenceCase> {};

TEST_P(CapsSequenceTest, AfterAFormatChangeFramesAreThoseOfAFreshElement) {
    const CapsSequenceCase& c = GetParam();
    const TestFrame first(c.first, 320, 240);
    const TestFrame then(c.then, 320, 240);
    Harness changed(elementWith(c.filter));
    changed.setCaps(first.caps());
    changed.push(first);
    changed.setCaps(then.caps());
    const std::vector<uint8_t> afterChange = changed.push(then, kFrameDuration);

    Harness fresh(elementWith(c.filter));
    fresh.setCaps(then.caps());
    EXPECT_EQ(firstDifference(afterChange, fresh.push(then, kFrameDuration), then), "");
}

INSTANTIATE_TEST_SUITE_P(Sequences, CapsSequenceTest, testing::ValuesIn(kCapsSequences),
                         [](const testing::TestParamInfo<CapsSequenceCase>& info) {
                             return std::string(info.param.name);
                         });

// A resolution change mid-stream (a concat of two clips) gives the engine the new geometry:
// each frame is the engine's own at its size, on both roads.
TEST(KarvexFilterTest, AResolutionChangeMidStreamReachesTheEngine) {
    for (const unsigned int effects : {0u, KARVEX_EFFECT_BLOOM}) {
        SCOPED_TRACE(effects);
        Harness harness(elementWith(kLook, effects ? "bloom" : "0"));
        ReferenceEngine reference;
        reference.select(kLook, effects, 1.0f);
        GstClockTime pts = 0;
        for (const int width : {320, 160, 320}) {
            const TestFrame frame(GST_VIDEO_FORMAT_NV12, width, width * 3 / 4);
            harness.setCaps(frame.caps());
            const std::vector<uint8_t> out = harness.push(frame, pts);
            EXPECT_EQ(firstDifference(out,
                                      reference.filter(frame, {NV12, width, width * 3 / 4},
                                                       kPadding, microsecondsOf(pts)),
                                      frame),
                      "")
                << width;
            pts += kFrameDuration;
        }
        EXPECT_EQ(harness.nextWarning(), "");
    }
}

TEST(KarvexFilterTest, WithoutAFilterBuffersPassUntouched) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 64, 48);
    Harness harness("karvexfilter");
    harness.setCaps(frame.caps());
    GstBuffer* in = frame.buffer(0);
    GstBuffer* out = gst_harness_push_and_pull(harness.harness, gst_buffer_ref(in));
    EXPECT_EQ(out, in);
    EXPECT_EQ(bytesOf(out), frame.bytes);
    gst_buffer_unref(out);
    gst_buffer_unref(in);
}

// A frame wider than the largest texture on the effect road, a table that is not there and a
// name that leaves the table directory, set while playing: a warning names the reason, once for
// a run of such frames, and the buffers pass unchanged.
TEST(KarvexFilterTest, RefusedFramesPostOneWarningAndPassUnchanged) {
    const TestFrame wide(GST_VIDEO_FORMAT_NV12, 40000, 2);
    Harness harness(elementWith("warm.cube.rgb.bin", "bloom"));
    harness.setCaps(wide.caps());
    EXPECT_EQ(harness.push(wide), wide.bytes);
    EXPECT_NE(harness.nextWarning().find("exceeds the largest texture"), std::string::npos);
    EXPECT_EQ(harness.push(wide, kFrameDuration), wide.bytes);
    EXPECT_EQ(harness.nextWarning(), "");

    g_object_set(harness.element(), "filter", "missing.cube.rgb.bin", nullptr);
    EXPECT_EQ(harness.push(wide, 2 * kFrameDuration), wide.bytes);
    EXPECT_NE(harness.nextWarning().find("could not load filter \"missing.cube.rgb.bin\""),
              std::string::npos);

    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 64, 48);
    harness.setCaps(frame.caps());
    g_object_set(harness.element(), "filter", "../luts/warm.cube.rgb.bin", nullptr);
    EXPECT_EQ(harness.push(frame, 3 * kFrameDuration), frame.bytes);
    EXPECT_NE(harness.nextWarning().find("is not a file name in the table directory"),
              std::string::npos);
}

} // namespace
} // namespace karvex::gst::test
