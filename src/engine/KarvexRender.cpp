/*
 * Forwards the calls of the public class to an internal object that it creates and deletes. Calls
 * that set the engine up, choose a filter or process a frame run inside a CallStatusScope on the
 * internal object's status, which lastCallSucceeded and lastError read afterwards. The simple
 * setters and getters open no such scope.
 */
#include "KarvexRender.h"

#include "base/CallStatus.h"
#include "base/Log.h"
#include "engine/KarvexRenderInternal.h"

namespace {

// The standard runtime library the engine is built against, for the log.
const char* runtimeLibrary() {
#if defined(_LIBCPP_VERSION)
    // Both macros are defined by the library's own headers, so the test only works after an
    // include that brings one in.
    return "libc++";
#elif defined(__GLIBCXX__)
    return "libstdc++";
#else
    return "an unknown C++ runtime";
#endif
}

} // namespace

// Makes no GL call yet: textures and programs wait for init(), so an object can be built before a
// context exists.
KarvexRender::KarvexRender() : internal(new KarvexRenderInternal()) {
    KLOGD("KarvexRender built against %s", runtimeLibrary());
}

KarvexRender::~KarvexRender() {
    delete internal;
    internal = nullptr;
}

void KarvexRender::init(bool ownsContext) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        internal->init(ownsContext);
    }
}

void KarvexRender::loadZorbelResource() {
    if (internal) {
        internal->loadZorbelResource();
    }
}

void KarvexRender::setOptimizationLevel(OPTIMIZATION_LEVEL level) {
    if (internal) {
        internal->setOptimizationLevel(level);
    }
}

void KarvexRender::setYUVsize(int width, int height, int stride, int scanline,
                              INPUT_YUV_TYPE type) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        internal->setYUVsize(width, height, stride, scanline, type);
    }
}

void KarvexRender::setOrientation(DEVICE_ORIENTATION orientation) {
    if (internal) {
        internal->setOrientation(orientation);
    }
}

void KarvexRender::setStaticLUTPath(const char* path) {
    if (internal) {
        internal->setStaticLUTPath(path);
    }
}

void KarvexRender::initFilterByStrID(const char* id) {
    initFilterByStrID(id, 0);
}

void KarvexRender::initFilterByStrID(const char* id, unsigned int flags) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        internal->initFilterByStrID(id, flags);
    }
}

void KarvexRender::initFilterByStrIDWithVignette(const char* id, float amount, float feather,
                                                 float highlights, float exposure, float roundness,
                                                 float size) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        // The closing 0 is fixed; callers of this entry cannot choose it.
        internal->initFilterByStrIDWithVignette(id, amount, feather, highlights, exposure,
                                                roundness, size, 0);
    }
}

void KarvexRender::applyFilter(unsigned char* data, INPUT_YUV_TYPE type) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        internal->applyFilter(data, type);
    }
}

void KarvexRender::applyFilter(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        internal->applyFilter(y, uv, type);
    }
}

bool KarvexRender::applyFilter(int width, int height, const KarvexPlane& y, const KarvexPlane& u,
                               const KarvexPlane& v) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        internal->applyFilter(width, height, y, u, v);
    }
    // Read after the status scope has closed, so the answer covers the whole forwarded call.
    return lastCallSucceeded();
}

bool KarvexRender::applyFilterToTexture(unsigned int texture, unsigned int target,
                                        const float* textureMatrix, unsigned int framebuffer,
                                        int width, int height) {
    if (internal) {
        const karvex::CallStatusScope status(internal->lastCall());
        // The values travel as one brace-built request, so their order here has to match the order
        // of its fields.
        internal->applyFilterToTexture(
            {texture, target, textureMatrix, framebuffer, width, height});
    }
    return lastCallSucceeded();
}

void KarvexRender::setIntensity(float intensity) {
    if (internal) {
        internal->setIntensity(intensity);
    }
}

int KarvexRender::getGlitchSeed() const {
    // The internal object also answers 0 when no glitch filter is active, so 0 does not prove that
    // a seed was set.
    return internal ? internal->getGlitchSeed() : 0;
}

void KarvexRender::setGlitchSeed(int seed) {
    if (internal) {
        internal->setGlitchSeed(seed);
    }
}

bool KarvexRender::getZorbelSeed(char* buffer, unsigned int bufferSize) const {
    // False means that the buffer was not written: no Zorbel filter is active, the context was
    // refused, or the seed and its terminator do not fit.
    return internal ? internal->getZorbelSeed(buffer, bufferSize) : false;
}

void KarvexRender::setZorbelSeed(const char* seed) {
    if (internal) {
        internal->setZorbelSeed(seed);
    }
}

void KarvexRender::setFrameTime(long long presentationTimeUs) {
    if (internal) {
        // May come before init(): the time is kept and handed to the effect renderer when init()
        // makes it.
        internal->setFrameTime(presentationTimeUs);
    }
}

void KarvexRender::clearCache() {
    if (internal) {
        internal->clearCache();
    }
}

bool KarvexRender::lastCallSucceeded() const {
    // Without an internal object no call was forwarded, which counts as success.
    return !internal || internal->lastCall().succeeded();
}

const char* KarvexRender::lastError() const {
    // The text comes from the internal object's status. Copy it if it has to outlast this object
    // or the next call.
    return internal ? internal->lastCall().error() : "";
}

void KarvexRender::setLogCallback(KarvexLogCallback callback, void* userData) {
    // The object takes no part in this, so the callback is not tied to one engine.
    karvex::setLogCallback(callback, userData);
}

void KarvexRender::setLogPriority(int minimumPriority) {
    karvex::setLogPriority(minimumPriority);
}
