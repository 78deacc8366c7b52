// karvexfilter in a GstHarness: every output is compared byte for byte with the engine's own
// output for the same frame, run through the public interface in the engine's layout.
#include "gst/RunningTimeSeeds.h"

#include "KarvexRender.h"

#include <gst/check/gstharness.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace karvex::gst {
namespace {

constexpr uint8_t kPadding = 0xA5;
constexpr unsigned int kBloomFringing = 1 | 4;
constexpr unsigned int kSprites = 8;
const char kLook[] = "p4_1.cube.rgb.bin"; // table, vignette and grain: position matters

// One visible region of a plane: rows of bytes, `stride` apart from `offset` in the buffer.
struct PlaneRegion {
    size_t offset;
    int stride;
    int bytes;
    int rows;
};

// A frame of one format and size with the strides and plane offsets of a camera or decoder,
// textured, every byte beside the picture set to kPadding.
struct TestFrame {
    GstVideoFormat format;
    int width;
    int height;
    std::vector<PlaneRegion> planes;
    std::vector<uint8_t> bytes;
    bool customLayout;

    // `stride` 0 takes GStreamer's default layout; otherwise the chroma planes start
    // `gapRows` rows of Y stride after the Y plane's end.
    TestFrame(GstVideoFormat f, int w, int h, int stride, int gapRows)
        : format(f), width(w), height(h), customLayout(stride != 0) {
        GstVideoInfo info;
        gst_video_info_set_format(&info, f, w, h);
        const bool semiPlanar = f == GST_VIDEO_FORMAT_NV12 || f == GST_VIDEO_FORMAT_NV21;
        const int chromaRows = (h + 1) / 2;
        const int chromaBytes = semiPlanar ? 2 * ((w + 1) / 2) : (w + 1) / 2;
        size_t size = GST_VIDEO_INFO_SIZE(&info);
        if (customLayout) {
            const int chromaStride = semiPlanar ? stride : stride / 2;
            info.stride[0] = stride;
            info.offset[0] = 0;
            info.stride[1] = info.stride[2] = chromaStride;
            info.offset[1] = static_cast<size_t>(stride) * (h + gapRows);
            info.offset[2] = info.offset[1] + static_cast<size_t>(chromaStride) * chromaRows;
            size = (semiPlanar ? info.offset[1] : info.offset[2]) +
                   static_cast<size_t>(chromaStride) * chromaRows;
        }
        planes.push_back({info.offset[0], info.stride[0], w, h});
        for (guint p = 1; p < GST_VIDEO_INFO_N_PLANES(&info); ++p) {
            planes.push_back({info.offset[p], info.stride[p], chromaBytes, chromaRows});
        }
        bytes.assign(size, kPadding);
        for (size_t p = 0; p < planes.size(); ++p) {
            const PlaneRegion& plane = planes[p];
            for (int r = 0; r < plane.rows; ++r) {
                for (int x = 0; x < plane.bytes; ++x) {
                    // Gradients with a checker, different in every plane.
                    const int value = p == 0 ? x * 255 / w + (r / 8 + x / 8) % 2 * 24
                                             : 40 + 60 * static_cast<int>(p) +
                                                   x * 90 / plane.bytes - r * 50 / plane.rows;
                    at(p, r)[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
                }
            }
        }
    }

    uint8_t* at(size_t plane, int row) {
        return bytes.data() + planes[plane].offset +
               static_cast<size_t>(row) * planes[plane].stride;
    }

    std::string caps() const {
        return std::string("video/x-raw,format=") + gst_video_format_to_string(format) +
               ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
               ",framerate=30/1";
    }

    GstBuffer* buffer(GstClockTime pts) const {
        GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
        if (customLayout) {
            gsize offsets[GST_VIDEO_MAX_PLANES] = {};
            gint strides[GST_VIDEO_MAX_PLANES] = {};
            for (size_t p = 0; p < planes.size(); ++p) {
                offsets[p] = planes[p].offset;
                strides[p] = planes[p].stride;
            }
            gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, format, width, height,
                                           static_cast<guint>(planes.size()), offsets, strides);
        }
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) = GST_SECOND / 30;
        return buffer;
    }
};

// Where two versions of a frame first differ, as plane, row and byte; empty when they agree.
std::string firstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected, const TestFrame& frame) {
    if (actual.size() != expected.size()) {
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    }
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (mismatch.first == actual.end()) {
        return std::string();
    }
    const size_t offset = mismatch.first - actual.begin();
    size_t plane = 0;
    for (size_t p = 0; p < frame.planes.size(); ++p) {
        plane = frame.planes[p].offset <= offset ? p : plane;
    }
    const size_t inPlane = offset - frame.planes[plane].offset;
    return "plane " + std::to_string(plane) + " row " +
           std::to_string(inPlane / frame.planes[plane].stride) + " byte " +
           std::to_string(inPlane % frame.planes[plane].stride) + ": " +
           std::to_string(*mismatch.first) + " instead of " + std::to_string(*mismatch.second);
}

std::vector<uint8_t> bytesOf(GstBuffer* buffer) {
    std::vector<uint8_t> bytes(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    return bytes;
}

// The engine's own run, through the public interface, in the calling order of the element.
class ReferenceEngine {
public:
    ReferenceEngine() { engine.init(true); }

    void select(const char* filter, unsigned int effects, float intensity) {
        engine.setStaticLUTPath(KARVEX_LUT_DIR);
        engine.setOptimizationLevel(OPTIMIZATION_NORMAL);
        engine.initFilterByStrID(filter, effects);
        if (effects & kSprites) {
            engine.loadZorbelResource();
        }
        engine.setOrientation(DEVICE_ORIENTATION_0);
        engine.setIntensity(intensity);
        geometrySet = false;
    }

    // The frame with its picture as the engine filters it in its layout of `stride` and
    // `scanline`; everything beside the picture as it was.
    std::vector<uint8_t> filter(TestFrame frame, int stride, int scanline, uint8_t padding,
                                const std::string& seed = std::string()) {
        const bool semiPlanar =
            frame.format == GST_VIDEO_FORMAT_NV12 || frame.format == GST_VIDEO_FORMAT_NV21;
        const INPUT_YUV_TYPE type = frame.format == GST_VIDEO_FORMAT_NV12   ? NV12
                                    : frame.format == GST_VIDEO_FORMAT_NV21 ? NV21
                                                                            : YV12;
        const int w = frame.width;
        const int h = frame.height;
        std::vector<uint8_t> engineFrame(static_cast<size_t>(stride) * (scanline * 3 / 2), padding);
        uint8_t* chroma = engineFrame.data() + static_cast<size_t>(stride) * scanline;
        // The engine's YV12 chroma holds two plane rows of width / 2 bytes in each row of its
        // stride, V rows first, then U from height / 4 rows on; I420 has U in plane 1.
        const size_t vPlane = frame.format == GST_VIDEO_FORMAT_I420 ? 2 : 1;
        auto engineRow = [&](size_t plane, int r) -> uint8_t* {
            if (plane == 0) {
                return engineFrame.data() + static_cast<size_t>(r) * stride;
            }
            if (semiPlanar) {
                return chroma + static_cast<size_t>(r) * stride;
            }
            const int planeRow = (plane == vPlane ? 0 : h / 4) + r / 2;
            return chroma + static_cast<size_t>(planeRow) * stride + (r % 2) * (w / 2);
        };
        auto rowsOf = [&](size_t plane) {
            return plane == 0 ? h : semiPlanar ? scanline / 2 : h / 4 * 2;
        };
        auto bytesOfRow = [&](size_t plane) {
            return plane == 0 || semiPlanar ? frame.planes[plane].bytes : w / 2;
        };
        for (size_t p = 0; p < frame.planes.size(); ++p) {
            for (int r = 0; r < rowsOf(p); ++r) {
                std::memcpy(engineRow(p, r), frame.at(p, r), bytesOfRow(p));
            }
        }
        if (!geometrySet) {
            engine.setYUVsize(w, h, stride, scanline, type);
            geometrySet = true;
        }
        if (!seed.empty()) {
            engine.setZorbelSeed(seed.c_str());
        }
        engine.applyFilter(engineFrame.data(), type);
        for (size_t p = 0; p < frame.planes.size(); ++p) {
            for (int r = 0; r < rowsOf(p); ++r) {
                std::memcpy(frame.at(p, r), engineRow(p, r), bytesOfRow(p));
            }
        }
        return frame.bytes;
    }

private:
    KarvexRender engine;
    bool geometrySet = false;
};

// A harness around one element, with a bus to catch its warnings.
class Harness {
public:
    explicit Harness(const std::string& description)
        : harness(gst_harness_new_parse(description.c_str())),
          filter(gst_harness_find_element(harness, "karvexfilter")), bus(gst_bus_new()) {
        gst_element_set_bus(harness->element, bus);
    }
    ~Harness() {
        gst_object_unref(filter);
        gst_harness_teardown(harness);
        gst_object_unref(bus);
    }

    void setCaps(const std::string& caps) { gst_harness_set_src_caps_str(harness, caps.c_str()); }

    std::vector<uint8_t> push(const TestFrame& frame, GstClockTime pts = 0) {
        GstBuffer* out = gst_harness_push_and_pull(harness, frame.buffer(pts));
        EXPECT_NE(out, nullptr);
        if (!out) {
            return {};
        }
        std::vector<uint8_t> bytes = bytesOf(out);
        gst_buffer_unref(out);
        return bytes;
    }

    // The text of the next warning on the bus, or the empty text.
    std::string nextWarning() {
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING);
        if (!message) {
            return std::string();
        }
        GError* error = nullptr;
        gst_message_parse_warning(message, &error, nullptr);
        std::string text = error->message;
        g_error_free(error);
        gst_message_unref(message);
        return text;
    }

    GstElement* element() const { return filter; }
    GstHarness* harness;

private:
    GstElement* filter;
    GstBus* bus;
};

std::string elementWith(const char* filter, const char* effects = "0") {
    return std::string("karvexfilter lut-dir=") + KARVEX_LUT_DIR + " filter=" + filter +
           " effects=" + effects;
}

struct LayoutCase {
    const char* name;
    GstVideoFormat format;
    int width;
    int height;
    int stride;  // 0: GStreamer's default layout
    int gapRows; // rows between the Y plane and the chroma, in the custom layout
    // The engine's layout the element works in: the frame itself, or its staging copy.
    int engineStride;
    int engineScanline;
    bool staged; // the staging frame's padding starts as zeros, the frame's own as kPadding
};

// One-buffer form on contiguous planes (padded rows of odd sizes among them), the two-buffer
// form on planes apart, and the staging copy where the engine cannot read the planes as
// they lie (odd YV12 sizes, I420's plane order).
const LayoutCase kLayouts[] = {
    {"Nv12", GST_VIDEO_FORMAT_NV12, 640, 360, 0, 0, 640, 360, false},
    {"Nv21OddSize", GST_VIDEO_FORMAT_NV21, 321, 179, 0, 0, 324, 180, false},
    {"Nv12PaddedRowsPlanesApart", GST_VIDEO_FORMAT_NV12, 330, 186, 352, 6, 352, 186, false},
    {"Nv21PaddedRowsScanline", GST_VIDEO_FORMAT_NV21, 330, 185, 336, 1, 336, 186, false},
    {"Yv12", GST_VIDEO_FORMAT_YV12, 320, 240, 0, 0, 320, 240, false},
    {"Yv12OddWidth", GST_VIDEO_FORMAT_YV12, 161, 92, 0, 0, 164, 92, true},
    {"Yv12PaddedRows", GST_VIDEO_FORMAT_YV12, 320, 180, 384, 4, 320, 180, true},
    {"I420", GST_VIDEO_FORMAT_I420, 322, 180, 0, 0, 324, 180, true},
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// A look on the packed road, then, mid-stream, effects on the effect road: each output is
// the engine's own, and the padding is untouched.
TEST_P(LayoutTest, OutputIsTheEnginesOwnAndPaddingIsUntouched) {
    const LayoutCase& c = GetParam();
    const TestFrame frame(c.format, c.width, c.height, c.stride, c.gapRows);
    Harness harness(elementWith(kLook));
    harness.setCaps(frame.caps());
    ReferenceEngine reference;

    reference.select(kLook, 0, 1.0f);
    const std::vector<uint8_t> look = harness.push(frame);
    EXPECT_EQ(firstDifference(look,
                              reference.filter(frame, c.engineStride, c.engineScanline,
                                               c.staged ? 0 : kPadding),
                              frame),
              "");
    EXPECT_NE(look, frame.bytes);

    g_object_set(harness.element(), "effects", kBloomFringing, "intensity", 0.5f, nullptr);
    reference.select(kLook, kBloomFringing, 0.5f);
    const std::vector<uint8_t> effects = harness.push(frame, GST_SECOND / 30);
    EXPECT_EQ(firstDifference(effects,
                              reference.filter(frame, c.engineStride, c.engineScanline,
                                               c.staged ? 0 : kPadding),
                              frame),
              "");
    EXPECT_NE(effects, look);
    EXPECT_EQ(harness.nextWarning(), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// The sprites follow the buffers' running time; sprite-seed reads the seed of the last frame
// and, written, imposes one.
TEST(KarvexFilterTest, SpritesFollowTheRunningTimeAndTheSeedCanBeImposed) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 320, 180, 0, 0);
    Harness harness(elementWith(kLook, "sprites"));
    harness.setCaps(frame.caps());
    ReferenceEngine reference;
    reference.select(kLook, kSprites, 1.0f);

    for (const GstClockTime pts : {600 * GST_MSECOND, 2 * GST_SECOND}) {
        const std::string seed = RunningTimeSeeds::seedString(RunningTimeSeeds::spritePosition(pts),
                                                              RunningTimeSeeds::glitchSeed(pts));
        EXPECT_EQ(harness.push(frame, pts), reference.filter(frame, 320, 180, kPadding, seed));
        gchar* read = nullptr;
        g_object_get(harness.element(), "sprite-seed", &read, nullptr);
        EXPECT_EQ(std::string(read ? read : ""), seed);
        g_free(read);
    }

    const std::string imposed = "{\"s\":2000,\"g\":68083}";
    g_object_set(harness.element(), "sprite-seed", imposed.c_str(), nullptr);
    const std::vector<uint8_t> late = harness.push(frame, 5 * GST_SECOND);
    EXPECT_EQ(late, reference.filter(frame, 320, 180, kPadding, imposed));
    EXPECT_EQ(harness.push(frame, 9 * GST_SECOND), late);
}

TEST(KarvexFilterTest, WithoutAFilterBuffersPassUntouched) {
    const TestFrame frame(GST_VIDEO_FORMAT_NV12, 64, 48, 0, 0);
    Harness harness("karvexfilter");
    harness.setCaps(frame.caps());
    GstBuffer* in = frame.buffer(0);
    GstBuffer* out = gst_harness_push_and_pull(harness.harness, gst_buffer_ref(in));
    EXPECT_EQ(out, in);
    EXPECT_EQ(bytesOf(out), frame.bytes);
    gst_buffer_unref(out);
    gst_buffer_unref(in);
}

// A frame wider than the largest texture on the effect road, and a table that is not there:
// a warning names the reason, once for a run of such frames, and the buffers pass unchanged.
TEST(KarvexFilterTest, RefusedFramesPostOneWarningAndPassUnchanged) {
    const TestFrame wide(GST_VIDEO_FORMAT_NV12, 40000, 2, 0, 0);
    Harness harness(elementWith("warm.cube.rgb.bin", "bloom"));
    harness.setCaps(wide.caps());
    EXPECT_EQ(harness.push(wide), wide.bytes);
    EXPECT_NE(harness.nextWarning().find("exceeds the largest texture"), std::string::npos);
    EXPECT_EQ(harness.push(wide, GST_SECOND / 30), wide.bytes);
    EXPECT_EQ(harness.nextWarning(), "");

    g_object_set(harness.element(), "filter", "missing.cube.rgb.bin", nullptr);
    EXPECT_EQ(harness.push(wide, 2 * GST_SECOND / 30), wide.bytes);
    EXPECT_NE(harness.nextWarning().find("could not load filter \"missing.cube.rgb.bin\""),
              std::string::npos);
}

} // namespace
} // namespace karvex::gst
