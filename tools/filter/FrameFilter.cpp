/*
 * Drives one engine in a fixed order: the constructor starts it and sets the frame geometry,
 * `ready` hands over any failure from that, `select` loads the look, and `setFrameTime` and
 * `apply` then run for each frame. The engine reports through `lastCallSucceeded` and `lastError`,
 * so a check follows the call it judges before another engine call is made.
 */
#include "filter/FrameFilter.h"

#include "engine/EglHelper.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <vector>

namespace karvex::tools {

FrameFilter::FrameFilter(const std::string& lutDir, const YuvFrame& geometry,
                         OPTIMIZATION_LEVEL level) {
    engine.init(true);
    if (!engine.lastCallSucceeded()) {
        // A constructor has no result to return, so the reason is kept for `ready`; an empty
        // `startFailure` means that both the start and the geometry were accepted.
        startFailure = std::string("the engine could not start: ") + engine.lastError();
        return;
    }
    engine.setStaticLUTPath(lutDir.c_str());
    engine.setOptimizationLevel(level);
    engine.setYUVsize(geometry.width, geometry.height, geometry.stride, geometry.scanline,
                      geometry.layout);
    if (!engine.lastCallSucceeded()) {
        startFailure = "the engine cannot filter frames of " + std::to_string(geometry.width) +
                       "x" + std::to_string(geometry.height) + " with stride " +
                       std::to_string(geometry.stride) + " and scanline " +
                       std::to_string(geometry.scanline) + ": " + engine.lastError();
    }
}

bool FrameFilter::ready(std::string& error) const {
    error = startFailure;
    return startFailure.empty();
}

bool FrameFilter::select(const FilterOptions& options, std::string& error) {
    const char* id = options.filter.c_str();
    if (options.vignetteGiven) {
        const auto& v = options.vignette;
        engine.initFilterByStrIDWithVignette(id, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
        engine.initFilterByStrID(id, options.flags);
    }
    // Checked before the setters below, so that the error reported is the one from loading the
    // filter.
    if (!engine.lastCallSucceeded()) {
        error =
            "the engine could not load filter \"" + options.filter + "\": " + engine.lastError();
        return false;
    }
    if ((options.flags & KARVEX_EFFECT_SPRITES) != 0) {
        engine.loadZorbelResource();
    }
    // A selection resets orientation and intensity, so they follow it.
    engine.setOrientation(options.orientation);
    engine.setIntensity(options.intensity);
    if (options.glitchSeedGiven) {
        engine.setGlitchSeed(options.glitchSeed);
    }
    return true;
}

void FrameFilter::setZorbelSeed(const std::string& seed) {
    engine.setZorbelSeed(seed.c_str());
}

void FrameFilter::setGlitchSeed(int seed) {
    engine.setGlitchSeed(seed);
}

void FrameFilter::setFrameTime(long long presentationTimeUs) {
    engine.setFrameTime(presentationTimeUs);
}

bool FrameFilter::apply(YuvFrame& frame, bool twoBuffers, std::string& error) {
    if (!twoBuffers) {
        engine.applyFilter(frame.y(), frame.layout);
    } else {
        // The chroma of 4:2:0 takes half the bytes of the luma, padding included: stride 640 and
        // scanline 480 give 307200 luma bytes and 153600 chroma bytes.
        const size_t lumaBytes = size_t(frame.stride) * size_t(frame.scanline);
        std::vector<uint8_t> y(frame.y(), frame.y() + lumaBytes);
        std::vector<uint8_t> chroma(frame.chroma(), frame.chroma() + lumaBytes / 2);
        engine.applyFilter(y.data(), chroma.data(), frame.layout);
        // The engine worked on the copies, so both go back into the frame to keep the in-place
        // promise of `apply`.
        std::copy(y.begin(), y.end(), frame.y());
        std::copy(chroma.begin(), chroma.end(), frame.chroma());
    }
    if (!engine.lastCallSucceeded()) {
        error = engine.lastError();
        return false;
    }
    return true;
}

std::string FrameFilter::rendererName() {
    eglInit(1, 1);
    const GLubyte* name = glGetString(GL_RENDERER);
    // Without a current context glGetString returns null, which becomes "unknown". The name is
    // copied here because the context that owns it is released below.
    std::string result = name ? reinterpret_cast<const char*>(name) : "unknown";
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    return result;
}

} // namespace karvex::tools
