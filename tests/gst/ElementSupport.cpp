/*
 * Makes synthetic video frames, runs them through the element in a harness and through an engine
 * called directly, and compares the resulting bytes. A TestFrame holds the picture and the place
 * of its planes; Harness::push sends a copy of it through the element, while
 * ReferenceEngine::filter stages it in the engine's layout, filters it and copies it back into the
 * frame's own layout. firstDifference then names the first byte where two results part. The
 * reference needs select() before filter(), and seed() only has meaning after a frame; imposed
 * seeds wait for the next filter().
 */
#include "ElementSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace karvex::gst::test {

// A stride of 0 keeps GStreamer's default layout for the format and size; another value sets a
// custom one, with gapRows unused rows between luma and chroma.
TestFrame::TestFrame(GstVideoFormat f, int w, int h, int stride, int gapRows, int chromaStride)
    : format(f), width(w), height(h), customLayout(stride != 0) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, f, w, h);
    // Chroma is halved both ways and rounded up: a 5x3 frame has 2 chroma rows of 3 samples, which
    // is 6 bytes a row in a semi-planar format and 3 in each planar plane.
    const int chromaRows = (h + 1) / 2;
    const int chromaBytes = semiPlanar() ? 2 * ((w + 1) / 2) : (w + 1) / 2;
    size_t size = GST_VIDEO_INFO_SIZE(&info);
    // For I420 at 320x180 with stride 384 and 4 gap rows, the chroma stride is 192, plane 1 starts
    // at 384 * 184 = 70656, plane 2 at 70656 + 192 * 90 = 87936, and the size is 105216.
    if (customLayout) {
        if (chromaStride == 0) {
            chromaStride = semiPlanar() ? stride : stride / 2;
        }
        info.stride[0] = stride;
        info.offset[0] = 0;
        info.stride[1] = info.stride[2] = chromaStride;
        info.offset[1] = static_cast<size_t>(stride) * (h + gapRows);
        info.offset[2] = info.offset[1] + static_cast<size_t>(chromaStride) * chromaRows;
        // A semi-planar frame ends after plane 1; the third offset worked out above is then not
        // used.
        size = (semiPlanar() ? info.offset[1] : info.offset[2]) +
               static_cast<size_t>(chromaStride) * chromaRows;
    }
    planes.push_back({info.offset[0], info.stride[0], w, h});
    for (guint p = 1; p < GST_VIDEO_INFO_N_PLANES(&info); ++p) {
        planes.push_back({info.offset[p], info.stride[p], chromaBytes, chromaRows});
    }
    // The whole buffer gets the padding value first and the loops below write picture bytes only,
    // so row padding and gap rows keep a known value that a comparison can check.
    bytes.assign(size, kPadding);
    for (size_t p = 0; p < planes.size(); ++p) {
        const PlaneRegion& plane = planes[p];
        for (int r = 0; r < plane.rows; ++r) {
            for (int x = 0; x < plane.bytes; ++x) {
                // Gradients with a checker, different in every plane.
                const int value = p == 0 ? x * 255 / w + (r / 8 + x / 8) % 2 * 24
                                         : 40 + 60 * static_cast<int>(p) + x * 90 / plane.bytes -
                                               r * 50 / plane.rows;
                // The sum can leave the byte range: at width 320, the last luma byte of row 0 is
                // 254 + 24 = 278 and is held at 255.
                at(p, r)[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
        }
    }
}

// Only the range depends on the frame; matrix, transfer and primaries are fixed, so two caps of
// one format and size differ in nothing else.
std::string TestFrame::caps() const {
    GstVideoColorimetry colorimetry = {limitedRange ? GST_VIDEO_COLOR_RANGE_16_235
                                                    : GST_VIDEO_COLOR_RANGE_0_255,
                                       GST_VIDEO_COLOR_MATRIX_BT601, GST_VIDEO_TRANSFER_BT709,
                                       GST_VIDEO_COLOR_PRIMARIES_SMPTE170M};
    gchar* text = gst_video_colorimetry_to_string(&colorimetry);
    const std::string caps =
        std::string("video/x-raw,format=") + gst_video_format_to_string(format) +
        ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
        ",framerate=30/1,colorimetry=" + text;
    g_free(text);
    return caps;
}

// The buffer owns a copy of the bytes, so a filter working in place leaves the frame as it was.
// The caller owns the buffer.
GstBuffer* TestFrame::buffer(GstClockTime pts) const {
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    // The default layout follows from the caps; a custom one has to travel with the buffer as
    // video meta, or the planes would be looked for in the wrong places.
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
    GST_BUFFER_DURATION(buffer) = kFrameDuration;
    return buffer;
}

// Returns an empty string for equal bytes, so tests compare with "" and a failure prints the
// place. Padding counts as well.
std::string firstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected, const TestFrame& frame) {
    // The sizes come first because std::mismatch reads as many expected bytes as there are actual
    // ones.
    if (actual.size() != expected.size()) {
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    }
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (mismatch.first == actual.end()) {
        return std::string();
    }
    const size_t offset = mismatch.first - actual.begin();
    size_t plane = 0;
    // The planes lie in ascending order, so the last one starting at or before the offset holds
    // the byte. In packed NV12 at 320x180, offset 57925 is 325 bytes into plane 1: row 1, byte 5.
    for (size_t p = 0; p < frame.planes.size(); ++p) {
        plane = frame.planes[p].offset <= offset ? p : plane;
    }
    const size_t inPlane = offset - frame.planes[plane].offset;
    return "plane " + std::to_string(plane) + " row " +
           std::to_string(inPlane / frame.planes[plane].stride) + " byte " +
           std::to_string(inPlane % frame.planes[plane].stride) + ": " +
           std::to_string(*mismatch.first) + " instead of " + std::to_string(*mismatch.second);
}

// Copies the content out, also from a buffer of several memories; the caller keeps its reference.
std::vector<uint8_t> bytesOf(GstBuffer* buffer) {
    std::vector<uint8_t> bytes(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    return bytes;
}

ReferenceEngine::ReferenceEngine() {
    engine.init(true);
}

void ReferenceEngine::select(const char* filter, unsigned int effects, float intensity) {
    engine.setStaticLUTPath(KARVEX_LUT_DIR);
    engine.setOptimizationLevel(OPTIMIZATION_NORMAL);
    engine.initFilterByStrID(filter, effects);
    if (effects & KARVEX_EFFECT_SPRITES) {
        engine.loadZorbelResource();
    }
    engine.setOrientation(DEVICE_ORIENTATION_0);
    engine.setIntensity(intensity);
    // A new selection makes the next filter() hand over the geometry and the seeds again, even if
    // neither has changed.
    geometrySet = false;
    selectedEffects = effects;
    seedsPending = true;
}

// Only stores the seeds; the engine gets them in the next filter(). They also outlast a later
// select(), which marks them as pending again.
void ReferenceEngine::impose(const std::string& sprite, int glitch) {
    spriteSeed = sprite;
    glitchSeed = glitch;
    seedsPending = true;
}

// The frame is taken by value because the result is written back into it: its own padding stays
// untouched and the caller's frame is unchanged. The layout's stride and scanline must hold the
// whole picture.
std::vector<uint8_t> ReferenceEngine::filter(TestFrame frame, const EngineLayout& layout,
                                             uint8_t padding, long long frameTimeUs) {
    const int w = frame.width;
    const int h = frame.height;
    const int stride = layout.stride;
    const int scanline = layout.scanline;
    const bool semiPlanar = frame.semiPlanar();
    // I420 stores U before V and YV12 the other way round; semi-planar frames never use this
    // index.
    const size_t vPlane = frame.format == GST_VIDEO_FORMAT_I420 ? 2 : 1;
    // Room for every chroma row, also after an odd scanline.
    std::vector<uint8_t> engineFrame(static_cast<size_t>(stride) * (scanline + (scanline + 1) / 2),
                                     padding);
    uint8_t* y = engineFrame.data();
    // Chroma starts after scanline rows, not after the picture's height, so a taller scanline
    // leaves padding rows in between.
    uint8_t* chroma = y + static_cast<size_t>(stride) * scanline;
    // Byte x of row r of the frame's plane p in the engine's layout. The engine's YV12 chroma
    // holds two plane rows of width / 2 bytes in each row of its stride, V rows first, then U
    // from height / 4 rows on; planar frames staged as NV12 interleave U and V.
    auto engineByte = [&](size_t p, int r, int x) -> uint8_t* {
        if (p == 0) {
            return y + static_cast<size_t>(r) * stride + x;
        }
        if (semiPlanar) {
            return chroma + static_cast<size_t>(r) * stride + x;
        }
        if (layout.type == YV12) {
            // With a height of 180, U starts 45 rows down: U row 3 lies in the second half of row
            // 45 + 1 = 46, and V row 3 in the second half of row 1.
            const int planeRow = (p == vPlane ? 0 : h / 4) + r / 2;
            return chroma + static_cast<size_t>(planeRow) * stride + (r % 2) * (w / 2) + x;
        }
        return chroma + static_cast<size_t>(r) * stride + 2 * x + (p == vPlane ? 1 : 0);
    };
    // One mapping serves both directions, so each byte returns to the place it came from. Only
    // picture bytes are copied, so nothing the engine writes into its padding reaches the result.
    auto copy = [&](bool toEngine) {
        for (size_t p = 0; p < frame.planes.size(); ++p) {
            for (int r = 0; r < frame.planes[p].rows; ++r) {
                for (int x = 0; x < frame.planes[p].bytes; ++x) {
                    uint8_t* engineSample = engineByte(p, r, x);
                    uint8_t* frameSample = frame.at(p, r) + x;
                    if (toEngine) {
                        *engineSample = *frameSample;
                    } else {
                        *frameSample = *engineSample;
                    }
                }
            }
        }
    };
    copy(true);
    // The size is set again only after select() or when layout or dimensions change; frames in a
    // row otherwise run on the same engine setup.
    if (!geometrySet || geometry.type != layout.type || geometry.stride != stride ||
        geometry.scanline != scanline || geometryWidth != w || geometryHeight != h) {
        engine.setYUVsize(w, h, stride, scanline, layout.type);
        geometrySet = true;
        geometry = layout;
        geometryWidth = w;
        geometryHeight = h;
    }
    // Seeds are handed over once after each change and not for every frame, with an empty sprite
    // seed passed as null.
    if (seedsPending) {
        if (selectedEffects & KARVEX_EFFECT_SPRITES) {
            engine.setZorbelSeed(spriteSeed.empty() ? nullptr : spriteSeed.c_str());
            // This must follow setZorbelSeed for the explicit glitch seed to win over the one in
            // the string; 0 leaves the string's own in force.
            if (glitchSeed != 0) {
                engine.setGlitchSeed(glitchSeed);
            }
        } else if (selectedEffects & KARVEX_EFFECT_GLITCH) {
            engine.setGlitchSeed(glitchSeed);
        }
        seedsPending = false;
    }
    engine.setFrameTime(frameTimeUs);
    engine.applyFilter(engineFrame.data(), layout.type);
    EXPECT_TRUE(engine.lastCallSucceeded()) << engine.lastError();
    copy(false);
    return frame.bytes;
}

// The buffer is zeroed, so a failed call gives an empty string besides the failed expectation.
std::string ReferenceEngine::seed() const {
    char text[64] = {};
    EXPECT_TRUE(engine.getZorbelSeed(text, sizeof text));
    return text;
}

// The filter is looked up in the harness just made, so the harness member has to be initialised
// first. The bus collects the messages that nextWarning() reads.
Harness::Harness(const std::string& description)
    : harness(gst_harness_new_parse(description.c_str())),
      filter(gst_harness_find_element(harness, "karvexfilter")), bus(gst_bus_new()) {
    gst_element_set_bus(harness->element, bus);
}

// gst_harness_find_element returned a reference of its own, which is released here besides the
// harness.
Harness::~Harness() {
    gst_object_unref(filter);
    gst_harness_teardown(harness);
    gst_object_unref(bus);
}

// The harness takes over the input buffer, and the output belongs to this method. If none arrives
// the result is empty, and the test goes on with a failed expectation.
std::vector<uint8_t> Harness::push(const TestFrame& frame, GstClockTime pts) {
    GstBuffer* out = gst_harness_push_and_pull(harness, frame.buffer(pts));
    EXPECT_NE(out, nullptr);
    if (!out) {
        return {};
    }
    std::vector<uint8_t> bytes = bytesOf(out);
    gst_buffer_unref(out);
    return bytes;
}

// Takes one warning off the bus without waiting and returns an empty string if there is none.
// Messages of other types ahead of it are dropped.
std::string Harness::nextWarning() {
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

// The values go into the launch line without quotes, so none of them may contain a space.
std::string elementWith(const char* filter, const char* effects) {
    return std::string("karvexfilter lut-dir=") + KARVEX_LUT_DIR + " filter=" + filter +
           " effects=" + effects;
}

namespace {

// The level is a set of flags, so it is tested by bit. Messages of other levels are dropped, not
// passed on to the previous handler.
void keepWarning(const gchar*, GLogLevelFlags level, const gchar* message, gpointer data) {
    if (level & G_LOG_LEVEL_WARNING) {
        static_cast<WarningCatcher*>(data)->messages.push_back(message);
    }
}

} // namespace

// The default handler is one setting for the whole process and GLib returns the old function
// without its data, so catchers must not be nested.
WarningCatcher::WarningCatcher() {
    previous = g_log_set_default_handler(keepWarning, this);
    previousData = nullptr;
}

WarningCatcher::~WarningCatcher() {
    g_log_set_default_handler(previous, previousData);
}

} // namespace karvex::gst::test
