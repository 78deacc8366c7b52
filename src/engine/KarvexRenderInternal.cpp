/*
 * Sets the engine up and keeps what frames are drawn with: the context, textures, programs, filter
 * settings and geometry. init() comes first; it makes the GL objects and clears the geometry, so
 * setYUVsize has to follow it. callerGeometry is what the caller gave, while packedFor is the
 * geometry the packed textures are set up for, and usePackedGeometry brings the textures in line
 * when a frame differs. Public calls that need GL open a ContextScope and do nothing when it is
 * refused.
 */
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

// initAll makes the LUT texture this value squared wide and this value high: 256 x 16 texels.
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
    // The recorded size has to agree with the storage, because packedTexturesMatch looks at these
    // fields and does not ask GL.
    texture.width = width;
    texture.height = height;
    return texture;
}

} // namespace

double now_ms() {
    // The wall clock, not a monotonic one: if the system time is set during a measurement, the
    // difference is off and can be negative. A time of 2 s and 500000000 ns gives 2500.0.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1000000.0;
}

KarvexRenderInternal::KarvexRenderInternal() {
    // The id has a resolution of one second, so two engines built within the same second log the
    // same one.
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
    // A second call on a running engine changes nothing but the logged thread. After a failed
    // init() the call goes on and tries again.
    if (render.isInitialized) {
        return;
    }
    initFailure.clear();
    if (!ownsContext) {
        render.context = ContextTag();
        // Checked before any flag is set, so a refusal here has nothing to undo.
        if (render.context.handle() == EGL_NO_CONTEXT) {
            refuseInit("no OpenGL ES context is current on the calling thread");
            return;
        }
    }
    // Both flags are set ahead of the scope, which is given `render`; a failed EGL set-up puts
    // them back.
    render.ownsContext = ownsContext;
    render.isInitialized = true;
    {
        // Taken before the own context exists, so that the caller's current context comes
        // back afterwards.
        const ContextScope scope(render, "init()");
        if (ownsContext) {
            // 0 means success; another value is the EGL error code that goes into the reason.
            const int error = render.egl.eglInit(1, 1);
            if (error != 0) {
                render.isInitialized = false;
                render.ownsContext = false;
                char reason[96];
                // An overlong text is cut to the buffer. refuseInit copies it into initFailure, so
                // the local array may end with this block.
                std::snprintf(reason, sizeof(reason), "%s failed with EGL error 0x%04x",
                              render.egl.failedStep, static_cast<unsigned>(error));
                refuseInit(reason);
                return;
            }
            render.context = ContextTag(render.egl.context);
            KLOGD("init egl");
        }
        // Needs a current context, so it runs after the own one has been set up, and inside the
        // scope.
        initAll(1, 1, kInitialLutSize);
        KLOGD("init all");
        if (ownsContext) {
            // A failing glGetIntegerv leaves its output untouched, so the value is zeroed first; 0
            // keeps foldRows from folding.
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
    // refusesFrames repeats this text for each frame it turns away, so the cause shows up there as
    // well.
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
    // The sizes are only starting values. The smallest packed frame, a stride of 4 and a scanline
    // of 2, takes 1 x 3 texels, so the 1 x 1 textures match no frame and the first geometry gives
    // yuv_texture and targetTexture new storage.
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
    // setFrameTime may have been called before this renderer existed; the time it kept is passed
    // on here.
    render.effectRenderer->setFrameTime(frameTimeUs);
    callerGeometry = FrameGeometry();
    packedFor = FrameGeometry();
    // Apart from maxTextureSize, which decides the row folding of an own context only.
    largestTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
}

void KarvexRenderInternal::respecifyTexture(Texture& texture, int width, int height) {
    // Without a name there is no texture to resize, and binding 0 would direct the call at the
    // default texture.
    if (texture.id == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // New storage drops the old contents. The texture stays bound afterwards.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    texture.width = width;
    texture.height = height;
}

void KarvexRenderInternal::forgetGeometry() {
    // The zero width makes runLayoutFrame refuse frames, and the zero stride keeps
    // usePackedGeometry from taking the old textures as set up.
    callerGeometry = FrameGeometry();
    packedFor = FrameGeometry();
    render.stride = 0;
    render.scanline = 0;
}

KarvexRenderInternal::PackedGeometry
KarvexRenderInternal::packedGeometryOf(const FrameGeometry& frame) const {
    // Only computes and changes no member, so that callers can look at `fits` before they touch
    // textures or state.
    PackedGeometry packed;
    packed.frame = frame;
    // The bytes up to the next multiple of 4, as a texel holds four. A stride of 1918 gets a
    // margin of 2 and becomes 1920; for 1920 itself the outer remainder turns 4 into 0.
    packed.margin = (4 - frame.stride % 4) % 4;
    packed.stride = frame.stride + packed.margin;
    // The chroma rows start after an even number of Y rows, so that the chroma row of an odd
    // last row has two Y rows to read.
    packed.scanline = frame.scanline + frame.scanline % 2;
    packed.cropWidth = frame.width;
    packed.cropHeight = frame.height;
    // Folding comes before the window, because cropWindow has to compare the width and stride as
    // they are after it.
    foldRows(packed);
    cropWindow(packed);
    const int largest = largestTexture;
    // Judged on the folded size: folding halves the height but doubles the width, so a frame can
    // still be too wide.
    packed.fits = packed.stride > 0 && packed.scanline > 0 &&
                  (largest <= 0 || std::max(packed.texelsWide(), packed.texelsHigh()) <= largest);
    return packed;
}

// A frame taller than the largest texture puts two rows side by side in one texture row.
void KarvexRenderInternal::foldRows(PackedGeometry& packed) const {
    // A scanline divisible by 4 stays even when halved, which keeps the number of chroma rows
    // whole. With a limit of 4096, a scanline of 3072 needs 4608 rows and is folded: the scanline
    // becomes 1536 with 2304 rows in all, and a stride of 4096 becomes 8192, or 2048 texels.
    // maxTextureSize is read for an own context only, so other contexts do not fold.
    if (render.maxTextureSize >= 1 && packed.scanline % 4 == 0 &&
        packed.scanline * 3 / 2 >= render.maxTextureSize) {
        packed.folded = true;
        packed.stride *= 2;
        packed.cropWidth *= 2;
        packed.scanline /= 2;
        packed.cropHeight /= 2;
    }
}

// The window holds the bytes of the visible pixels; the bytes beside them in a row are written
// back as they came only when it is on.
void KarvexRenderInternal::cropWindow(PackedGeometry& packed) {
    packed.needCrop = packed.cropWidth < packed.stride;
    if (packed.needCrop) {
        // Two bytes wider than the visible row: 1080 visible bytes in a stride of 1088 give a
        // window of 1082.
        packed.cropWidth += 2;
    }
}

bool KarvexRenderInternal::packedTexturesMatch(const PackedGeometry& packed) const {
    const KvRenderState& state = render.state;
    const uint32_t wide = static_cast<uint32_t>(packed.texelsWide());
    const uint32_t high = static_cast<uint32_t>(packed.texelsHigh());
    // Different strides can share a size, 1917 and 1920 both make 480 texels, and then the storage
    // is kept and only the crop and margin change.
    return state.yuv_texture.width == wide && state.yuv_texture.height == high &&
           state.targetTexture.width == wide && state.targetTexture.height == high;
}

void KarvexRenderInternal::respecifyPackedTextures(const PackedGeometry& packed) {
    KvRenderState& state = render.state;
    // Source and target always get the same size. The caller must have the context current.
    respecifyTexture(state.yuv_texture, packed.texelsWide(), packed.texelsHigh());
    respecifyTexture(state.targetTexture, packed.texelsWide(), packed.texelsHigh());
}

void KarvexRenderInternal::applyPackedGeometry(const PackedGeometry& packed) {
    KvRenderState& state = render.state;
    render.strideRightMargin = packed.margin;
    render.stride = packed.stride;
    render.scanline = packed.scanline;
    render.width = packed.cropWidth;
    render.height = packed.cropHeight;
    state.isAdjustHeight = packed.folded ? 1 : 0;
    // The divisions need a stride and scanline above 0, so only a geometry with `fits` set may
    // come here. With 720 visible rows in a scanline of 960, crop[3] is 0.75 and crop[1] the
    // remaining 0.25.
    state.crop[3] = static_cast<float>(packed.cropHeight) / static_cast<float>(packed.scanline);
    state.crop[1] = 1.0f - state.crop[3];
    state.crop[2] = static_cast<float>(packed.cropWidth) / static_cast<float>(packed.stride);
    state.needCrop = packed.needCrop ? 1.0f : 0.0f;
    // The frame's own numbers are kept, not the rounded or folded ones, because usePackedGeometry
    // compares them with the next frame as it arrives.
    packedFor = packed.frame;
}

bool KarvexRenderInternal::usePackedGeometry(const FrameGeometry& frame) {
    const FrameGeometry& used = packedFor;
    // The usual case: frames of one geometry in a row cost only this comparison. The stride is
    // tested too, since 0 means that no packed geometry is in force.
    if (used.width == frame.width && used.height == frame.height && used.stride == frame.stride &&
        used.scanline == frame.scanline && render.stride != 0) {
        return true;
    }
    const PackedGeometry packed = packedGeometryOf(frame);
    // Nothing has been changed yet, so a refused frame leaves the earlier geometry usable for the
    // next one.
    if (!packed.fits) {
        KLOGE("applyFilter(): the packed frame of %d x %d texels exceeds the largest texture (%d); "
              "the frame is unchanged",
              packed.texelsWide(), packed.texelsHigh(), largestTexture);
        return false;
    }
    // Makes GL calls without a scope of its own and relies on the one held by the caller of the
    // packed road.
    if (!packedTexturesMatch(packed)) {
        respecifyPackedTextures(packed);
    }
    applyPackedGeometry(packed);
    return true;
}

// The layout does not change the sizes: every layout takes the packed road with its chroma as
// interleaved rows.
void KarvexRenderInternal::setYUVsize(int width, int height, int stride, int scanline,
                                      INPUT_YUV_TYPE) {
    logTid("setYUVsize()");
    KLOGD("karvexRender->setYUVsize: -- width = %d height = %d", width, height);
    KLOGD("karvexRender->setYUVsize: -- stride = %d scanline = %d", stride, scanline);
    if (!isFrameGeometry(width, height, stride, scanline)) {
        return;
    }
    // Stored before the packed size is judged, so that effect frames still have a geometry when
    // the packed frame turns out too large.
    callerGeometry = effectGeometryOf(width, height, stride, scanline);
    if (render.effectRenderer) {
        // The order is width, stride, height, scanline, unlike in this method. All four are ints,
        // so a mix-up would compile.
        render.effectRenderer->setInputYuvDataSize(width, stride, height, scanline);
    }
    const PackedGeometry packed = packedGeometryOf(callerGeometry);
    if (!packed.fits) {
        KLOGE("setYUVsize(): the packed frame of %d x %d texels exceeds the largest texture "
              "(%d); plain-filter frames are left unchanged",
              packed.texelsWide(), packed.texelsHigh(), largestTexture);
        callerGeometry.packedFits = false;
        // The textures may still fit an earlier frame, but that geometry is dropped so that it is
        // not taken for this one.
        packedFor = FrameGeometry();
        render.stride = 0;
        render.scanline = 0;
        return;
    }
    if (!packedTexturesMatch(packed)) {
        // Opened only when the textures need new storage. If it is refused, the whole geometry is
        // forgotten, since textures and sizes would no longer agree.
        const ContextScope scope(render, "setYUVsize()");
        if (scope.refused()) {
            forgetGeometry();
            return;
        }
        respecifyPackedTextures(packed);
    }
    applyPackedGeometry(packed);
}

// Every later size is derived from the four numbers in 32-bit arithmetic: a geometry outside
// that is refused before anything is derived from it.
bool KarvexRenderInternal::isFrameGeometry(int width, int height, int stride, int scanline) {
    // Widened before multiplying: a stride of 65536 and a scanline of 32768 give 3221225472 bytes,
    // which is refused, where 32-bit arithmetic would have overflowed.
    const int64_t frameBytes = static_cast<int64_t>(stride) * scanline * 3 / 2;
    // The separate limit on the scanline protects `scanline * 3` in later int arithmetic. A stride
    // of 1 with a scanline of 1000000000 passes the byte limit with 1500000000 bytes, but three
    // times the scanline does not fit.
    if (width > 0 && height > 0 && stride >= width && scanline >= height &&
        frameBytes <= kLargestFrameBytes && scanline <= kLargestFrameBytes / 3) {
        return true;
    }
    KLOGE("setYUVsize(): width = %d, height = %d, stride = %d, scanline = %d do not describe a "
          "frame; frames are left unchanged",
          width, height, stride, scanline);
    forgetGeometry();
    // It refuses the geometry as well and frees its staging image.
    if (render.effectRenderer) {
        render.effectRenderer->setInputYuvDataSize(width, stride, height, scanline);
    }
    return false;
}

// The effect road renders the frame into textures of its own size.
KarvexRenderInternal::FrameGeometry
KarvexRenderInternal::effectGeometryOf(int width, int height, int stride, int scanline) const {
    const int largest = largestTexture;
    const bool effectFits = largest <= 0 || (width <= largest && height <= largest);
    // Too large for the effect road is no reason to refuse the geometry: the flag is stored and
    // runFrame tests it only for effect frames.
    if (!effectFits) {
        KLOGE("setYUVsize(): the frame of %d x %d pixels exceeds the largest texture (%d); "
              "effect-filter frames are left unchanged",
              width, height, largest);
    }
    return FrameGeometry{width, height, stride, scanline, effectFits, true};
}

void KarvexRenderInternal::setOrientation(DEVICE_ORIENTATION orientation) {
    logTid("setOrientation");
    render.state.globalScreenRotation = orientation;
}

void KarvexRenderInternal::setIntensity(float intensity) {
    logTid("setIntensity");
    // Only stored, without GL work; it is there for the next frame that is drawn.
    render.state.lookup_intensity = intensity;
}

void KarvexRenderInternal::setOptimizationLevel(OPTIMIZATION_LEVEL level) {
    // The level is not kept here, so it has to be set after init(), which makes the effect
    // renderer.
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
    // The time includes entering and leaving the context, and the line is logged even if nothing
    // was loaded.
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
    // The seed counts only while a glitch filter is active; otherwise the renderer is not asked.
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
        // Copied into a local while the scope is open; the checks and the copy to the caller need
        // no context.
        seed = render.effectRenderer->getZorbelSeed();
    }
    // One more for the terminator: a seed of 10 characters needs a buffer of 11 bytes.
    const unsigned int required = seed.length() + 1;
    if (!buffer || required > bufferSize) {
        KLOGD("getZorbelSeed() requires the bufferSize to be greater than %d, and the incoming "
              "bufferSize is %d",
              static_cast<int>(required), static_cast<int>(bufferSize));
        return false;
    }
    // The check above leaves room for the terminator. strncpy fills the rest of the buffer with
    // zeros, so bufferSize must not exceed the real size.
    std::strncpy(buffer, seed.c_str(), bufferSize);
    return true;
}

void KarvexRenderInternal::setFrameTime(long long presentationTimeUs) {
    // Kept even while there is no effect renderer, so that initAll can pass it on.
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
