/*
 * Feeds benchmarks a synthetic frame built once per engine, so generating the input stays out of
 * the timed loops. The constructor fixes geometry and layout, a select call then picks the table
 * and flags, and the apply calls hand the engine that same buffer each time. The pointer is not
 * const, so a frame may start from what the last call left there.
 */
#include "bench/BenchEngine.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace karvex::bench {

namespace {

const char kVignetteGrainTable[] = "p4_1.cube.rgb.bin";
constexpr int kOverlaySize = 1000;
constexpr int kOverlayGlow = 87; // brightest overlay code, at the edges

// A screen-blend overlay in the manner of the compiled-in one: black in the middle, a faint
// warm light towards the edges.
std::vector<uint8_t> makeOverlay() {
    std::vector<uint8_t> rgba(size_t(kOverlaySize) * kOverlaySize * 4);
    for (int y = 0; y < kOverlaySize; ++y) {
        for (int x = 0; x < kOverlaySize; ++x) {
            const double dx = (x + 0.5) / kOverlaySize - 0.5;
            const double dy = (y + 0.5) / kOverlaySize - 0.5;
            // Black out to a distance of 0.3 from the centre, then rising: about 0.4 at mid-side
            // and 0.81 in the corners, where red is 71.
            const double edge = std::clamp(std::sqrt(dx * dx + dy * dy) * 2.0 - 0.6, 0.0, 1.0);
            uint8_t* p = &rgba[(size_t(y) * kOverlaySize + x) * 4];
            p[0] = static_cast<uint8_t>(std::lround(kOverlayGlow * edge));
            p[1] = static_cast<uint8_t>(std::lround(kOverlayGlow * 0.9 * edge));
            p[2] = static_cast<uint8_t>(std::lround(kOverlayGlow * 0.8 * edge));
            p[3] = 255;
        }
    }
    return rgba;
}

// Gradients in luma and chroma with a fine ripple, so no two rows are alike.
std::vector<uint8_t> makeFrame(int width, int height, int stride) {
    // Full luma plane, then half-height interleaved chroma at the same stride; padding beyond
    // width stays zero. Stride must be at least width.
    std::vector<uint8_t> bytes(size_t(stride) * height * 3 / 2, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int ripple = ((x * 7 + y * 3) % 16) - 8;
            // The ripple spans -8 to 7, so without the clamp the first pixel, 0 - 8, would wrap to
            // 248.
            bytes[size_t(y) * stride + x] =
                static_cast<uint8_t>(std::clamp(x * 255 / width + ripple, 0, 255));
        }
    }
    uint8_t* chroma = bytes.data() + size_t(stride) * height;
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            chroma[size_t(y) * stride + 2 * x] = static_cast<uint8_t>(64 + y * 128 / height);
            chroma[size_t(y) * stride + 2 * x + 1] = static_cast<uint8_t>(64 + x * 128 / width);
        }
    }
    return bytes;
}

} // namespace

const std::vector<FrameSize> kFrameSizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};

BenchEngine::BenchEngine(int width, int height, int stride, INPUT_YUV_TYPE frameLayout)
    : layout(frameLayout), frame(makeFrame(width, height, stride)) {
    engine.init(true);
    engine.setStaticLUTPath(KARVEX_BENCH_LUT_DIR);
    engine.setYUVsize(width, height, stride, height, layout);
}

void BenchEngine::select(const std::string& id, unsigned int flags) {
    engine.initFilterByStrID(id.c_str(), flags);
}

void BenchEngine::selectEveryColourPass(unsigned int flags) {
    // Built on the first call and shared by later ones, which keeps the pointer passed below
    // valid.
    static const std::vector<uint8_t> overlay = makeOverlay();
    engine.initFilterByStrID(kVignetteGrainTable, flags);
    engine.debug_setRgbaOverlay(kOverlaySize, kOverlaySize, overlay.data());
}

void BenchEngine::applyFilter() {
    engine.applyFilter(frame.data(), layout);
}

void BenchEngine::applyFilterTwoBuffers() {
    // Two thirds of the buffer is the luma plane: at 1280x720 without padding, 1382400 * 2 / 3 =
    // 921600, where chroma starts.
    engine.applyFilter(frame.data(), frame.data() + frame.size() * 2 / 3, layout);
}

void BenchEngine::makeCurrent() {
    const EglHelper& egl = engine.internals().egl;
    // EGL binds a context per thread, so this affects the calling thread only.
    eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context);
}

} // namespace karvex::bench
