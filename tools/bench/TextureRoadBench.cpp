// The texture road per frame: a caller's RGBA texture filtered into the caller's framebuffer on
// the caller's context, with nothing uploaded or read back; each frame waits for the GPU, as
// the packed road's read-back does. The table alone, every colour pass (the table with its
// vignette and film-grain preset and an overlay), and the table with bloom.
#include "bench/BenchEngine.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace karvex::bench {

namespace {

const char kPlainTable[] = "warm.cube.rgb.bin";
const char kVignetteGrainTable[] = "p4_1.cube.rgb.bin";
// Side of the square overlay in pixels, shared by makeOverlay and the call that hands the buffer
// to the engine. Both must use the same value: at 1000 the buffer holds 1000 x 1000 x 4 =
// 4,000,000 bytes.
constexpr int kOverlaySize = 1000;

// These values travel as the third benchmark argument, so lookName and textureRoad each have to
// know a new one; an unknown value is labelled and run as the table alone.
enum Look { kTableOnly = 0, kEveryColourPass = 1, kBloom = 2 };

const char* lookName(int look) {
    switch (look) {
    case kEveryColourPass:
        return "table+vignette+grain+overlay";
    case kBloom:
        return "table+bloom";
    default:
        return "table";
    }
}

// A surfaceless OpenGL ES 3 context of the caller's, current while the object lives.
class CallerContext {
public:
    CallerContext() {
        // Client extensions are asked of EGL_NO_DISPLAY, before any display exists. An EGL without
        // client extensions answers null, which strstr must not receive.
        const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        display =
            extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless")
                ? eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                : eglGetDisplay(EGL_DEFAULT_DISPLAY);
        eglInitialize(display, nullptr, nullptr);
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                           EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(display, configAttributes, &config, 1, &count);
        // The 1 x 1 pbuffer only serves to make the context current; the frames go into the
        // framebuffer of CallerTextures.
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        eglMakeCurrent(display, surface, surface, context);
    }
    ~CallerContext() {
        // The context is released first, since EGL puts off destroying a context or surface that
        // is still current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglDestroySurface(display, surface);
    }
    CallerContext(const CallerContext&) = delete;
    CallerContext& operator=(const CallerContext&) = delete;

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

// The caller's input texture (gradients with a fine ripple) and output framebuffer.
class CallerTextures {
public:
    // Needs a current context and sizes above zero, because both are divisors in the gradients.
    CallerTextures(int width, int height) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                // Runs from -8 to 7; at x = 1, y = 1 it is 10 % 16 - 8 = 2.
                const int ripple = ((x * 7 + y * 3) % 16) - 8;
                // Only red carries the ripple, so only red can leave the byte range: it falls
                // below 0 at the left edge and may pass 255 at the right, where the cast would
                // wrap without the clamp. Green stays below 255, and blue between 64 and 191.
                p[0] = static_cast<uint8_t>(std::clamp(x * 255 / width + ripple, 0, 255));
                p[1] = static_cast<uint8_t>(y * 255 / height);
                p[2] = static_cast<uint8_t>(64 + (x + y) * 128 / (width + height));
                p[3] = 255;
            }
        }
        glGenTextures(2, textures);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        // The output needs storage but no pixels, as the engine draws into it; one level is enough
        // for a framebuffer attachment.
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The names belong to the context they were made on, so it must still be current here.
    ~CallerTextures() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(2, textures);
    }
    CallerTextures(const CallerTextures&) = delete;
    CallerTextures& operator=(const CallerTextures&) = delete;

    GLuint input() const { return textures[0]; }
    // The framebuffer's name, not that of the texture attached to it.
    GLuint output() const { return framebuffer; }

private:
    GLuint textures[2] = {};
    GLuint framebuffer = 0;
};

// A faint warm overlay that grows towards the right.
std::vector<uint8_t> makeOverlay() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kOverlaySize) * kOverlaySize * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // The column of the pixel, as i counts bytes. At column 500 the colour is (40, 35, 30),
        // and the last column reaches (79, 69, 59).
        const int x = static_cast<int>((i / 4) % kOverlaySize);
        rgba[i] = static_cast<uint8_t>(x * 80 / kOverlaySize);
        rgba[i + 1] = static_cast<uint8_t>(x * 70 / kOverlaySize);
        rgba[i + 2] = static_cast<uint8_t>(x * 60 / kOverlaySize);
        rgba[i + 3] = 255;
    }
    return rgba;
}

void textureRoad(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int look = static_cast<int>(state.range(2));
    // The order of these three locals matters: they are destroyed in reverse, engine first, then
    // textures, then context, so the GL objects go while the context is still current.
    const CallerContext context;
    const CallerTextures textures(width, height);
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(KARVEX_BENCH_LUT_DIR);
    if (look == kEveryColourPass) {
        // Static, so it is built once for all frame sizes and its bytes outlive every engine that
        // is given the pointer.
        static const std::vector<uint8_t> overlay = makeOverlay();
        engine.initFilterByStrID(kVignetteGrainTable, 0);
        engine.debug_setRgbaOverlay(kOverlaySize, kOverlaySize, overlay.data());
    } else {
        engine.initFilterByStrID(kPlainTable, look == kBloom ? KARVEX_EFFECT_BLOOM : 0);
    }
    const TextureFrame frame{textures.input(),  GL_TEXTURE_2D, nullptr,
                             textures.output(), width,         height};
    engine.applyFilterToTexture(frame); // builds what the first frame needs
    // Drains the first frame's work, which would otherwise be counted in the first timed
    // iteration.
    glFinish();
    for (auto _ : state) {
        engine.applyFilterToTexture(frame);
        glFinish();
    }
    // Counts one RGBA frame per iteration, not input plus output; 1920 x 1080 would give 8,294,400
    // bytes. The leading 64-bit factor keeps the product from overflowing an int.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
    state.SetLabel(lookName(look));
}

// Registers each frame size with each look. The order of the values must match the range(0) to
// range(2) reads in textureRoad.
void textureRoadArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "look"});
    for (const FrameSize& size : kFrameSizes) {
        for (const int look : {kTableOnly, kEveryColourPass, kBloom}) {
            b->Args({size.width, size.height, look});
        }
    }
}

// Wall-clock time is used because a thread waiting in glFinish may spend little CPU time.
BENCHMARK(textureRoad)->Apply(textureRoadArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace karvex::bench
