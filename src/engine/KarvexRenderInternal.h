#pragma once

#include "KarvexRender.h"
#include "base/CallStatus.h"
#include "engine/LutFile.h"
#include "engine/PackedFrame.h"
#include "engine/RenderInternal.h"
#include "yuv/FramePlanes.h"

#include <cstdint>
#include <string>
#include <vector>

// The engine's version, as its log banner states it; the tools print it too.
extern KARVEX_EXPORT const char skVersion[];

// The engine instance behind one KarvexRender: lifecycle, frame geometry, filter selection
// and per-frame processing. Operations that touch GL bracket themselves with the engine's own
// context when it has one, so no context is current on the thread between calls.
class KARVEX_EXPORT KarvexRenderInternal {
public:
    KarvexRenderInternal();
    virtual ~KarvexRenderInternal();
    KarvexRenderInternal(const KarvexRenderInternal&) = delete;
    KarvexRenderInternal& operator=(const KarvexRenderInternal&) = delete;

    void init(bool ownsContext);
    void initAll(int width, int height, int lutSize);
    void setYUVsize(int width, int height, int stride, int scanline, INPUT_YUV_TYPE type);
    void setOrientation(DEVICE_ORIENTATION orientation);
    void setIntensity(float intensity);
    void setOptimizationLevel(OPTIMIZATION_LEVEL level);
    void loadZorbelResource();
    void clearCache();

    int getGlitchSeed() const;
    void setGlitchSeed(int seed);
    bool getZorbelSeed(char* buffer, unsigned int bufferSize) const;
    void setZorbelSeed(const char* seed);
    // Kept for the effect renderer, whatever the filter, until changed.
    void setFrameTime(long long presentationTimeUs);

    // Filter selection.
    void setStaticLUTPath(const char* path);
    void initFilterByStrID(const char* id, unsigned int flags);
    void initFilterByStrIDWithVignette(const char* id, float amount, float feather,
                                       float highlights, float exposure, float roundness,
                                       float size, unsigned int flags);
    void initFilter(unsigned char* data, int n);
    void initFilter_internal(unsigned char* data, int n);
    void initGrain(unsigned char* data, int rotation, float amount, float size, float highlights,
                   float roughness);
    void initGrain_internal(unsigned char* data, int rotation, float amount, float size,
                            float highlights, float roughness);
    void initOverlay(const unsigned char* data, int rotation);
    void initOverlay_internal(const unsigned char* data, int rotation);
    void debug_setRgbaOverlay(int width, int height, const unsigned char* rgba);

    // Frame processing.
    void applyFilter(unsigned char* data, INPUT_YUV_TYPE type);
    void applyFilter(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type);
    // A frame of three planes of its own geometry; it needs no setYUVsize.
    void applyFilter(int width, int height, const KarvexPlane& y, const KarvexPlane& u,
                     const KarvexPlane& v);
    // The texture road: the caller's texture into the caller's framebuffer, on the caller's
    // context only.
    void applyFilterToTexture(const TextureFrame& frame);
    void applyFilterNV12OrNV21(unsigned char* data, INPUT_YUV_TYPE type);
    void applyFilterNV12OrNV21WithVignette(unsigned char* data, bool flag, INPUT_YUV_TYPE type,
                                           float amount, float feather, float highlights,
                                           float exposure, float roundness, float size,
                                           bool storeTextureSize);
    void applyFilterWithCombineShaders(unsigned char* data, INPUT_YUV_TYPE type);
    bool needCombineShaders() const;

    // Read access for the caller's diagnostics and for tests.
    const RenderInternal& internals() const { return render; }

    // The outcome of the last call of the public interface that can fail.
    karvex::CallStatus& lastCall() { return lastCallStatus; }
    const karvex::CallStatus& lastCall() const { return lastCallStatus; }

private:
    // Logs why init failed and keeps the reason for the frames it leaves unchanged.
    void refuseInit(const char* reason);
    // Logs why and returns true when no frame can be filtered: before init, or after a failed
    // one.
    bool refusesFrames() const;

    // The frame geometry of the caller's last setYUVsize, as given.
    struct FrameGeometry {
        int width = 0;
        int height = 0;
        int stride = 0;
        int scanline = 0;
        bool fitsTextures = true; // the effect road's textures can hold the frame
        bool packedFits = true;   // and the packed road's
    };

    // The sizes of the packed road for one frame geometry.
    struct PackedGeometry {
        FrameGeometry frame;
        bool fits = false;
        int margin = 0;    // bytes that round the stride up to a multiple of 4
        int stride = 0;    // the padded stride, doubled when rows are folded
        int scanline = 0;  // texture rows of Y: the scanline rounded up to even, halved when
                           // rows are folded
        int cropWidth = 0; // the width as the crop window takes it
        int cropHeight = 0;
        bool folded = false; // two frame rows share a texture row
        bool needCrop = false;
        int texelsWide() const { return stride / 4; }
        int texelsHigh() const { return scanline * 3 / 2; }
    };

    // What a packed frame does besides its draw: store the frame size for the passes' uniforms,
    // and free the effect road's frame-size resources.
    struct PackedOptions {
        bool storeTextureSize;
        bool freeEffectCaches;
    };

    // A frame as the effect road takes it: one stride for its Y and chroma rows.
    struct EffectFrame {
        unsigned char* y;
        unsigned char* chroma;
        INPUT_YUV_TYPE type;
        int stride;
        int scanline;
    };

    void logTid(const char* operation) const;
    void logThreads(const char* operation) const;
    void respecifyTexture(Texture& texture, int width, int height);
    // The steps of a filter selection: the effect switches off, the flags' effects on, the
    // filter's own fields to neutral, the table file read (false, with its line, when there is
    // none to load) and the presets of the catalogue.
    void resetEffects();
    void switchEffects(unsigned int flags);
    void resetFilter();
    bool readTable(const char* id, const std::string& path, LutFile& table);
    void applyPresets(const char* id);
    // Builds the specialised packed programs for the passes the selection switched on, and the
    // texture road's once it is in use, with the context current; effect filters draw no
    // packed frames and build none.
    void preparePackedPrograms();
    // After a refused geometry no road has a frame to work on until the next setYUVsize.
    void forgetGeometry();

    // The steps of setYUVsize: the four numbers checked (false, with its line, when they are no
    // frame), the effect road's geometry, then the packed road's sizes.
    bool isFrameGeometry(int width, int height, int stride, int scanline);
    FrameGeometry effectGeometryOf(int width, int height, int stride, int scanline) const;
    // The packed road's sizes for a frame geometry: the padded stride and scanline, the folded
    // rows, the crop window; a frame too large for the largest texture does not fit.
    PackedGeometry packedGeometryOf(const FrameGeometry& frame) const;
    void foldRows(PackedGeometry& packed) const;
    static void cropWindow(PackedGeometry& packed);
    bool packedTexturesMatch(const PackedGeometry& packed) const;
    // Re-specifies the packed input and target for the geometry, with the context current.
    void respecifyPackedTextures(const PackedGeometry& packed);
    // Makes it the geometry of the packed road's uniforms.
    void applyPackedGeometry(const PackedGeometry& packed);
    // Makes the frame's geometry the packed road's, inside a frame; false (with its line) when
    // the frame does not fit.
    bool usePackedGeometry(const FrameGeometry& frame);

    // A frame of the caller's setYUVsize geometry: the Y rows in `y`, the chroma rows in `uv`,
    // or right after the Y rows in `y` when `uv` is null.
    void applyFilterNV12OrNV21(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type);
    void runLayoutFrame(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type,
                        const PackedOptions& options);
    // The road of a frame: the effect road for effect filters, the packed road otherwise.
    // `layout` is the frame as its layout gives it; planes of their own have none.
    void runFrame(const karvex::FramePlanes& frame, const FrameGeometry& geometry,
                  const EffectFrame* layout, const PackedOptions& options);
    void runPackedFrame(const karvex::FramePlanes& frame, const FrameGeometry& geometry,
                        bool storeTextureSize);
    // The steps of a packed frame between its upload and its read-back: the uniforms of its
    // geometry and chroma order, then the draw into the target texture (false when no program
    // could draw it).
    void storePackedUniforms(bool uFirst, bool storeTextureSize);
    bool drawPackedTarget(bool specialised);
    void runEffectFrame(const karvex::FramePlanes& frame, const EffectFrame* layout);
    void runEffectFrame(const EffectFrame& frame, int width, int height);

    RenderInternal render;
    uint32_t initThreadId = 0;
    karvex::CallStatus lastCallStatus;
    // A packed frame or clearCache frees the effect renderer's frame size; the next effect
    // frame hands it this geometry again.
    FrameGeometry callerGeometry;
    // The geometry the packed road's textures and uniforms were made for last: the caller's
    // setYUVsize, or the frame of a plane call since.
    FrameGeometry packedFor;
    PackedFrame packedFrame;
    // Chroma of a plane call interleaved for the effect road, kept from frame to frame.
    std::vector<unsigned char> effectChroma;
    // GL_MAX_TEXTURE_SIZE of the context the engine renders with, own or the caller's (0 when
    // it is not known): frames beyond it are refused instead of failing in the GPU.
    int largestTexture = 0;
    // The caller's frame time in microseconds; negative: none.
    long long frameTimeUs = -1;
    // Why the last init failed; empty after a success and before the first init.
    std::string initFailure;
};

// Wall-clock time in milliseconds.
KARVEX_EXPORT double now_ms();
