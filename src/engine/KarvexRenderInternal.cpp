#include "engine/KarvexRenderInternal.h"

#include "base/Log.h"
#include "engine/ContextScope.h"
#include "gl/Shader.h"
#include "packed/PackedLutShader.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

// <release>_b<build number>, from the build (cmake/KarvexVersion.cmake).
const char skVersion[] = KARVEX_VERSION_TEXT;

namespace {

constexpr int kInitialLutSize = 16;
constexpr int kInitialOverlaySize = 4;
// The largest frame in bytes: GL sizes and the engine's frame arithmetic are signed 32-bit.
constexpr int64_t kLargestFrameBytes = INT32_MAX;

uint32_t currentThreadId() {
    return static_cast<uint32_t>(gettid());
}

// An RGBA8 texture with linear filtering, clamped at the edges, without contents.
Texture createPackedTexture(int width, int height) {
    Texture texture;
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.width = width;
    texture.height = height;
    return texture;
}

} // namespace

double now_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1000000.0;
}

KarvexRenderInternal::KarvexRenderInternal() {
    render.instanceId = static_cast<int64_t>(time(nullptr));
    logTid("KarvexRender()");
}

KarvexRenderInternal::~KarvexRenderInternal() {
    logThreads("~KarvexRender()");
}

void KarvexRenderInternal::logTid(const char* operation) const {
    KLOGD("%s, TID = %ul, instanceId=%lld \n", operation, currentThreadId(),
          static_cast<long long>(render.instanceId));
}

void KarvexRenderInternal::logThreads(const char* operation) const {
    KLOGD("%s, init thread = %u, current thread = %u, address = %p, isInitialized = %d \n",
          operation, initThreadId, currentThreadId(), static_cast<const void*>(this),
          render.isInitialized);
}

void KarvexRenderInternal::init(bool ownsContext) {
    initThreadId = currentThreadId();
    KLOGD("init(), TID = %u, address = %p \n", initThreadId, static_cast<void*>(this));
    KLOGV("KARVEX SDK INIT! Version: %s\n", skVersion);
    if (render.isInitialized) {
        return;
    }
    initFailure.clear();
    if (!ownsContext) {
        render.context = ContextTag();
        if (render.context.handle() == EGL_NO_CONTEXT) {
            refuseInit("no OpenGL ES context is current on the calling thread");
            return;
        }
    }
    render.ownsContext = ownsContext;
    render.isInitialized = true;
    {
        // Taken before the own context exists, so that the caller's current context comes
        // back afterwards.
        const ContextScope scope(render, "init()");
        if (ownsContext) {
            const int error = render.egl.eglInit(1, 1);
            if (error != 0) {
                render.isInitialized = false;
                render.ownsContext = false;
                char reason[96];
                std::snprintf(reason, sizeof(reason), "%s failed with EGL error 0x%04x",
                              render.egl.failedStep, static_cast<unsigned>(error));
                refuseInit(reason);
                return;
            }
            render.context = ContextTag(render.egl.context);
            KLOGD("init egl");
        }
        initAll(1, 1, kInitialLutSize);
        KLOGD("init all");
        if (ownsContext) {
            render.maxTextureSize = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &render.maxTextureSize);
            checkGlError("GL_MAX_TEXTURE_SIZE");
        }
    }
    if (ownsContext) {
        KLOGD("egl pause");
    }
}

void KarvexRenderInternal::refuseInit(const char* reason) {
    initFailure = reason;
    KLOGE("init(): %s; the engine stays uninitialised and leaves frames unchanged", reason);
}

void KarvexRenderInternal::initAll(int width, int height, int lutSize) {
    glGenFramebuffers(1, &render.framebuffer);
    render.width = width;
    render.height = height;
    // The packed textures start at 1 x 1, so a geometry given before now must be given again.
    render.stride = 0;
    render.scanline = 0;
    KvRenderState& state = render.state;
    state.frameTexture = createPackedTexture(width, height);
    state.targetTexture = createPackedTexture(width, height);
    state.yuv_texture = createPackedTexture(1, 1);
    state.lut_texture = createPackedTexture(lutSize * lutSize, lutSize);
    state.overlayTexture = createPackedTexture(kInitialOverlaySize, kInitialOverlaySize);
    state.grainTexture = createPackedTexture(kInitialOverlaySize, kInitialOverlaySize);

    std::vector<StateParameter> parameters = packedLutParameters(state);
    render.renderer.reset(createRenderer(&state, s_vertex, s_rgba_lut, parameters));
    render.packedPrograms = std::make_unique<PackedPrograms>(&state);

    // It builds its GL objects when a filter needs them.
    render.effectRenderer = std::make_unique<OrvaneRenderer>();
    render.effectRenderer->setFrameTime(frameTimeUs);
    callerGeometry = FrameGeometry();
    // Apart from maxTextureSize, which decides the row folding of an own context only.
    largestTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
}

void KarvexRenderInternal::respecifyTexture(Texture& texture, int width, int height) {
    if (texture.id == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    texture.width = width;
    texture.height = height;
}

void KarvexRenderInternal::forgetGeometry() {
    callerGeometry = FrameGeometry();
    render.stride = 0;
    render.scanline = 0;
}

void KarvexRenderInternal::setYUVsize(int width, int height, int stride, int scanline,
                                      INPUT_YUV_TYPE type) {
    logTid("setYUVsize()");
    KLOGD("karvexRender->setYUVsize: -- width = %d height = %d", width, height);
    KLOGD("karvexRender->setYUVsize: -- stride = %d scanline = %d", stride, scanline);

    // Every later size is derived from these four in 32-bit arithmetic, and every road reads
    // whole rows of the stride up to the scanline: a geometry outside that is refused before
    // anything is derived from it.
    const int64_t frameBytes = static_cast<int64_t>(stride) * scanline * 3 / 2;
    if (width <= 0 || height <= 0 || stride < width || scanline < height ||
        frameBytes > kLargestFrameBytes || scanline > kLargestFrameBytes / 3) {
        KLOGE("setYUVsize(): width = %d, height = %d, stride = %d, scanline = %d do not describe "
              "a frame; frames are left unchanged",
              width, height, stride, scanline);
        forgetGeometry();
        // It refuses the geometry as well and frees its staging image.
        if (render.effectRenderer) {
            render.effectRenderer->setInputYuvDataSize(width, stride, height, scanline);
        }
        return;
    }

    // The effect road renders the frame into textures of its own size.
    const int largest = largestTexture;
    const bool effectFits = largest <= 0 || (width <= largest && height <= largest);
    if (!effectFits) {
        KLOGE("setYUVsize(): the frame of %d x %d pixels exceeds the largest texture (%d); "
              "effect-filter frames are left unchanged",
              width, height, largest);
    }
    callerGeometry = FrameGeometry{width, height, stride, scanline, effectFits};
    if (render.effectRenderer) {
        render.effectRenderer->setInputYuvDataSize(width, stride, height, scanline);
    }

    KvRenderState& state = render.state;
    state.isAdjustHeight = 0;
    render.strideRightMargin = (4 - stride % 4) % 4;
    int padded = stride + render.strideRightMargin;

    // A frame taller than the largest texture puts two rows side by side in one texture row.
    if (render.maxTextureSize >= 1 && (type == NV21 || type == NV12) && scanline % 4 == 0 &&
        scanline * 3 / 2 >= render.maxTextureSize) {
        state.isAdjustHeight = 1;
        padded *= 2;
        width *= 2;
        scanline /= 2;
        height /= 2;
    }

    // The texel sizes of the packed input and target for this layout; other values have none.
    const bool interleaved = type == NV21 || type == NV12;
    bool sized = interleaved || type == YV12;
    const int inputWide = interleaved ? padded / 4 : padded / 2;
    const int inputHigh = interleaved ? scanline * 3 / 2 : scanline / 2;
    const int targetWide = interleaved ? padded / 4 : 2 * (padded / 4);
    const int targetHigh = interleaved ? scanline * 3 / 2 : scanline * 3 / 4;
    if (sized && largest > 0 &&
        std::max({inputWide, inputHigh, targetWide, targetHigh}) > largest) {
        // YV12 frames never take the packed road; they only keep the textures as they are.
        sized = false;
        if (interleaved) {
            KLOGE("setYUVsize(): the packed frame of %d x %d texels exceeds the largest texture "
                  "(%d); plain-filter frames are left unchanged",
                  inputWide, inputHigh, largest);
            render.stride = 0;
            render.scanline = 0;
            return;
        }
    }

    // The layout decides the texture sizes as well: a new layout of the same stride and
    // scanline re-specifies them too.
    const Texture& target = state.targetTexture;
    const bool texturesMatch = !sized || (target.width == static_cast<uint32_t>(targetWide) &&
                                          target.height == static_cast<uint32_t>(targetHigh));
    if ((padded != render.stride || scanline != render.scanline || !texturesMatch) && padded != 0 &&
        height != 0) {
        render.stride = padded;
        render.scanline = scanline;
        if (sized) {
            const ContextScope scope(render, "setYUVsize()");
            if (scope.refused()) {
                forgetGeometry();
                return;
            }
            respecifyTexture(state.yuv_texture, inputWide, inputHigh);
            respecifyTexture(state.targetTexture, targetWide, targetHigh);
        }
    }

    render.stride = padded;
    render.scanline = scanline;
    if (width < padded) {
        width += 2;
    }
    render.width = width;
    render.height = height;
    state.crop[3] = static_cast<float>(height) / static_cast<float>(scanline);
    state.crop[1] = 1.0f - state.crop[3];
    state.crop[2] = static_cast<float>(width) / static_cast<float>(padded);
    state.needCrop = (width != padded && height != scanline) ? 1.0f : 0.0f;
}

void KarvexRenderInternal::setOrientation(DEVICE_ORIENTATION orientation) {
    logTid("setOrientation");
    render.state.globalScreenRotation = orientation;
}

void KarvexRenderInternal::setIntensity(float intensity) {
    logTid("setIntensity");
    render.state.lookup_intensity = intensity;
}

void KarvexRenderInternal::setOptimizationLevel(OPTIMIZATION_LEVEL level) {
    if (render.effectRenderer) {
        render.effectRenderer->setOptimizationLevel(level);
    }
}

void KarvexRenderInternal::loadZorbelResource() {
    const double start = now_ms();
    if (render.effectRenderer) {
        const ContextScope scope(render, "loadZorbelResource()");
        if (!scope.refused()) {
            render.effectRenderer->loadZorbelResource();
        }
    }
    KLOGD("Orvane loadZorbelResource : %f ms", now_ms() - start);
}

void KarvexRenderInternal::clearCache() {
    if (render.effectRenderer) {
        const ContextScope scope(render, "clearCache()");
        if (!scope.refused()) {
            render.effectRenderer->clearCache();
        }
    }
}

int KarvexRenderInternal::getGlitchSeed() const {
    if (render.effectRenderer && render.state.glitchEnabled) {
        return render.effectRenderer->getGlitchSeed();
    }
    return 0;
}

void KarvexRenderInternal::setGlitchSeed(int seed) {
    if (render.effectRenderer && render.state.glitchEnabled) {
        render.effectRenderer->setGlitchSeed(seed);
    }
}

bool KarvexRenderInternal::getZorbelSeed(char* buffer, unsigned int bufferSize) const {
    if (!render.effectRenderer || !render.state.zorbelEnabled) {
        KLOGD("getZorbelSeed() can only be called when the current filter is a Zorbel filter");
        return false;
    }
    // The first use of the sprites makes their textures.
    karvex::StackString seed;
    {
        const ContextScope scope(render, "getZorbelSeed()");
        if (scope.refused()) {
            return false;
        }
        seed = render.effectRenderer->getZorbelSeed();
    }
    const unsigned int required = seed.length() + 1;
    if (!buffer || required > bufferSize) {
        KLOGD("getZorbelSeed() requires the bufferSize to be greater than %d, and the incoming "
              "bufferSize is %d",
              static_cast<int>(required), static_cast<int>(bufferSize));
        return false;
    }
    std::strncpy(buffer, seed.c_str(), bufferSize);
    return true;
}

void KarvexRenderInternal::setFrameTime(long long presentationTimeUs) {
    frameTimeUs = presentationTimeUs;
    if (render.effectRenderer) {
        render.effectRenderer->setFrameTime(presentationTimeUs);
    }
}

void KarvexRenderInternal::setZorbelSeed(const char* seed) {
    if (!render.effectRenderer || !render.state.zorbelEnabled) {
        KLOGD("setZorbelSeed() can only be called when the current filter is a Zorbel filter");
        return;
    }
    const ContextScope scope(render, "setZorbelSeed()");
    if (!scope.refused()) {
        render.effectRenderer->setZorbelSeed(seed);
    }
}
