// What the element's tests share: textured frames in the layouts of cameras and decoders, the
// engine's own run of a frame through the public interface, and a harness around one element.
#pragma once

#include "KarvexRender.h"

#include <gst/check/gstharness.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::gst::test {

constexpr uint8_t kPadding = 0xA5;
constexpr GstClockTime kFrameDuration = GST_SECOND / 30;
const char kLook[] = "p4_1.cube.rgb.bin"; // table, vignette and grain: position matters

// A buffer time in microseconds, the nearest one, as the element hands it to the engine.
inline long long microsecondsOf(GstClockTime time) {
    return static_cast<long long>((time + GST_USECOND / 2) / GST_USECOND);
}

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
    bool limitedRange = false;

    // `stride` 0 takes GStreamer's default layout; otherwise the Y rows are `stride` apart,
    // the chroma rows `chromaStride` apart (0: the stride, halved for planar formats), and the
    // chroma planes start `gapRows` rows of Y stride after the Y plane's end.
    TestFrame(GstVideoFormat format, int width, int height, int stride = 0, int gapRows = 0,
              int chromaStride = 0);

    bool semiPlanar() const {
        return format == GST_VIDEO_FORMAT_NV12 || format == GST_VIDEO_FORMAT_NV21;
    }
    uint8_t* at(size_t plane, int row) {
        return bytes.data() + planes[plane].offset +
               static_cast<size_t>(row) * planes[plane].stride;
    }
    const uint8_t* at(size_t plane, int row) const {
        return bytes.data() + planes[plane].offset +
               static_cast<size_t>(row) * planes[plane].stride;
    }
    // Caps of the frame, full range unless `limitedRange`.
    std::string caps() const;
    GstBuffer* buffer(GstClockTime pts) const;
};

// Where two versions of a frame first differ, as plane, row and byte; empty when they agree.
std::string firstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected, const TestFrame& frame);

std::vector<uint8_t> bytesOf(GstBuffer* buffer);

// How the engine receives a frame from the element: its layout, stride and scanline.
struct EngineLayout {
    INPUT_YUV_TYPE type;
    int stride;
    int scanline;
};

// The engine's own run, through the public interface, in the calling order of the element.
class ReferenceEngine {
public:
    ReferenceEngine();

    void select(const char* filter, unsigned int effects, float intensity);
    // The seeds imposed before the next frame, as the element imposes its properties.
    void impose(const std::string& spriteSeed, int glitchSeed);

    // The frame with its picture as the engine filters it in `layout`, its bytes beside the
    // picture set to `padding`, at `frameTimeUs`; everything beside the picture as it was.
    std::vector<uint8_t> filter(TestFrame frame, const EngineLayout& layout, uint8_t padding,
                                long long frameTimeUs);
    // The sprite seed string of the last frame.
    std::string seed() const;

private:
    KarvexRender engine;
    unsigned int selectedEffects = 0;
    std::string spriteSeed;
    int glitchSeed = 0;
    bool seedsPending = false;
    bool geometrySet = false;
    EngineLayout geometry{};
    int geometryWidth = 0;
    int geometryHeight = 0;
};

// A harness around one element, with a bus to catch its warnings.
class Harness {
public:
    explicit Harness(const std::string& description);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void setCaps(const std::string& caps) { gst_harness_set_src_caps_str(harness, caps.c_str()); }
    std::vector<uint8_t> push(const TestFrame& frame, GstClockTime pts = 0);
    // The text of the next warning on the bus, or the empty text.
    std::string nextWarning();

    GstElement* element() const { return filter; }
    GstHarness* harness;

private:
    GstElement* filter;
    GstBus* bus;
};

std::string elementWith(const char* filter, const char* effects = "0");

// The GLib warnings logged while it lives.
class WarningCatcher {
public:
    WarningCatcher();
    ~WarningCatcher();
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;

    std::vector<std::string> messages;

private:
    GLogFunc previous;
    gpointer previousData;
};

} // namespace karvex::gst::test
