// Karvex Render: real-time camera filters for YUV 4:2:0 frames, rendered with OpenGL ES.
//
// Calling order: construct; init(ownsContext) once; setStaticLUTPath(directory);
// setYUVsize(...) after init and whenever the geometry changes; initFilterByStrID(...);
// then setOrientation(...) and setIntensity(...), since a selection resets both;
// applyFilter(...) once per frame; clearCache() when the stream pauses; destroy.
// Frames given as three planes (applyFilter(width, height, y, u, v)) need no setYUVsize.
// All calls on one object must be serialised by the caller.
#pragma once

#define KARVEX_EXPORT __attribute__((visibility("default")))

enum INPUT_YUV_TYPE {
    NV21 = 0, // Y plane, then interleaved V,U pairs
    NV12 = 1, // Y plane, then interleaved U,V pairs
    YV12 = 2, // Y plane, then separate V and U planes
};

enum DEVICE_ORIENTATION {
    DEVICE_ORIENTATION_0 = 0,
    DEVICE_ORIENTATION_1 = 1,
    DEVICE_ORIENTATION_2 = 2,
    DEVICE_ORIENTATION_3 = 3,
};

// The effect bits of initFilterByStrID's flags, combined with |.
constexpr unsigned int KARVEX_EFFECT_BLOOM = 1;
constexpr unsigned int KARVEX_EFFECT_GLITCH = 2; // glitch blocks
constexpr unsigned int KARVEX_EFFECT_FRINGING = 4;
constexpr unsigned int KARVEX_EFFECT_SPRITES = 8; // animated sprites, glitch blocks and fringing

enum OPTIMIZATION_LEVEL {
    OPTIMIZATION_NORMAL = 0,
    OPTIMIZATION_MTK = 1, // flushes the GPU pipeline between groups of effect passes
};

// Priorities of the engine's log lines, numbered as Android's log numbers them.
enum KARVEX_LOG_PRIORITY {
    KARVEX_LOG_VERBOSE = 2,
    KARVEX_LOG_DEBUG = 3,
    KARVEX_LOG_INFO = 4,
    KARVEX_LOG_WARN = 5,
    KARVEX_LOG_ERROR = 6,
};

// Receives one line of the engine's log: its priority, the tag "Karvex_JNI" and the text,
// without a trailing newline.
typedef void (*KarvexLogCallback)(int priority, const char* tag, const char* line, void* userData);

// One plane of a frame as a camera image describes it (AImage_getPlaneData,
// AImage_getPlaneRowStride and AImage_getPlanePixelStride fill these fields): `length` bytes
// from `data`, rows `rowStride` bytes apart, the samples of a row `pixelStride` bytes apart.
struct KarvexPlane {
    unsigned char* data;
    int length;
    int rowStride;
    int pixelStride;
};

class KarvexRenderInternal;

class KARVEX_EXPORT KarvexRender {
public:
    KarvexRender();
    virtual ~KarvexRender();

    KarvexRender(const KarvexRender&) = delete;
    KarvexRender& operator=(const KarvexRender&) = delete;

    // With ownsContext the engine renders on an offscreen context of its own; otherwise the
    // caller keeps a GL ES 3 context current during init and every later call, destruction
    // included: a call made while another context or none is current is refused, with a log
    // line, and makes no GL call (destruction then deletes nothing; the objects die with their
    // context). A failed init leaves lastCallSucceeded() false with its reason, frames are
    // refused with it, and init may be called again.
    void init(bool ownsContext);
    void loadZorbelResource();
    void setOptimizationLevel(OPTIMIZATION_LEVEL level);

    // width x height visible pixels; stride bytes per row (Y and chroma rows alike);
    // scanline rows from the start of a one-buffer frame to its chroma data.
    void setYUVsize(int width, int height, int stride, int scanline, INPUT_YUV_TYPE type);
    void setOrientation(DEVICE_ORIENTATION orientation);

    void setStaticLUTPath(const char* path);
    void initFilterByStrID(const char* id);
    // flags: the KARVEX_EFFECT_ bits above, combined with |.
    void initFilterByStrID(const char* id, unsigned int flags);
    void initFilterByStrIDWithVignette(const char* id, float amount, float feather,
                                       float highlights, float exposure, float roundness,
                                       float size);

    // Filters the frame of the setYUVsize geometry in place: one buffer of stride*scanline Y
    // bytes followed by the chroma, or separate Y and chroma buffers. The chroma has
    // (height + 1)/2 rows (an odd last row has one of its own), a YV12 frame height/4 rows per
    // plane. Only the bytes of the visible pixels are read and written: a buffer may end right
    // after the last visible pixel of its last row.
    void applyFilter(unsigned char* data, INPUT_YUV_TYPE type);
    void applyFilter(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type);
    // Filters a frame of width x height visible pixels given as three planes, in place: Y with
    // a pixel stride of 1, U and V of (width + 1)/2 x (height + 1)/2 samples each, in any
    // arrangement (interleaved in V, U order as NV21 or U, V order as NV12, or planes apart
    // with a pixel stride of 1). Interleaved chroma and row strides that are multiples of 4
    // are filtered where they lie; other arrangements go through a copy. A plane whose length
    // is too short for the geometry leaves the frame unchanged. The call takes its geometry
    // from its arguments, not from setYUVsize; it returns lastCallSucceeded().
    bool applyFilter(int width, int height, const KarvexPlane& y, const KarvexPlane& u,
                     const KarvexPlane& v);

    // Filters a texture of the caller's into a framebuffer of the caller's, on the caller's
    // context only (init(false)): no frame bytes, no upload and no read-back. `texture` is the
    // input and `target` its target, GL_TEXTURE_2D (0x0DE1, RGBA8) or GL_TEXTURE_EXTERNAL_OES
    // (0x8D65, where the context offers GL_OES_EGL_image_external); `textureMatrix`, when not
    // null, is a 4 x 4 column-major transform of the texture coordinates (s, t, 0, 1), as a
    // SurfaceTexture's getTransformMatrix gives it. The selected look, effects and sprites
    // included, is drawn into `framebuffer` (0 for the default one) over width x height pixels
    // from its origin; the call takes its geometry from its arguments, not from setYUVsize.
    // An input or output it cannot use draws nothing; it returns lastCallSucceeded().
    bool applyFilterToTexture(unsigned int texture, unsigned int target, const float* textureMatrix,
                              unsigned int framebuffer, int width, int height);

    void setIntensity(float intensity);

    int getGlitchSeed() const;
    void setGlitchSeed(int seed);
    bool getZorbelSeed(char* buffer, unsigned int bufferSize) const;
    void setZorbelSeed(const char* seed);
    // The presentation time of the frames that follow, in microseconds, until changed; a
    // negative time (the default) returns to the clock. The sprite timeline and the glitch
    // blocks then follow the frames instead of the clock, as a seed string for that moment
    // would: the sprites stand at its nearest millisecond (never 0), and each 100 ms of
    // the time shows its own glitch configuration, every fourth with ten blocks. A seed string
    // or glitch seed set with the calls above wins over it.
    void setFrameTime(long long presentationTimeUs);

    void clearCache();

    // The outcome of this object's last call among init, setYUVsize, the filter selections and
    // every form of applyFilter (the plane form returns it too): true when it did what it was
    // asked. Otherwise lastError() says why, in the words of the log line that reported it
    // (empty after a success); a refused frame or selection leaves the frame or the previous
    // filter as they were.
    bool lastCallSucceeded() const;
    const char* lastError() const;

    // For the whole process: every line the engine logs from then on, on any thread and at
    // every priority, goes to `callback` with `userData` instead of the platform's log; null
    // gives the lines back to the platform's log. The callback must not call the engine.
    static void setLogCallback(KarvexLogCallback callback, void* userData);
    // For the whole process: the lowest priority that reaches the platform's log (Android's
    // log, or standard error on other systems, where it is KARVEX_LOG_ERROR until set).
    static void setLogPriority(int minimumPriority);

private:
    KarvexRenderInternal* internal;
};
