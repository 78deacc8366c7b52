// Per-frame processing: the choice of road, the packed road end to end and the hand-over to
// the effect road.
#include "engine/KarvexRenderInternal.h"

#include "base/Log.h"
#include "engine/ContextScope.h"
#include "gl/GLUtils.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdint>

namespace {

// Before the first setYUVsize, and after one that was refused.
const char skNoGeometry[] = "applyFilter(): no frame geometry from setYUVsize(); the frame is "
                            "unchanged";

bool isLayout(INPUT_YUV_TYPE type) {
    return type == NV21 || type == NV12 || type == YV12;
}

// The bytes a plane must hold: `rows` rows `rowStride` bytes apart, the last one reaching
// `rowBytes` bytes.
int64_t neededBytes(int rows, int rowStride, int64_t rowBytes) {
    // Padding after the last row is not demanded, because a plane may end right after its last
    // sample. The product is formed in 64 bits, so large strides cannot overflow it.
    return static_cast<int64_t>(rows - 1) * rowStride + rowBytes;
}

// Whether the planes hold a frame of width x height pixels; if not, says why in one line.
bool describeAFrame(int width, int height, const KarvexPlane& y, const KarvexPlane& u,
                    const KarvexPlane& v) {
    if (width <= 0 || height <= 0) {
        KLOGE("applyFilter(): a frame of %d x %d pixels has no pixels; the frame is unchanged",
              width, height);
        return false;
    }
    if (y.pixelStride != 1) {
        KLOGE("applyFilter(): the Y plane's pixel stride is %d, not 1; the frame is unchanged",
              y.pixelStride);
        return false;
    }
    // The sizes derived from the geometry are signed 32-bit, as for setYUVsize.
    if (static_cast<int64_t>(y.rowStride) * height * 3 / 2 > INT32_MAX) {
        KLOGE("applyFilter(): a frame of %d rows of row stride %d is too large; the frame is "
              "unchanged",
              height, y.rowStride);
        return false;
    }
    // Odd sizes round up, so that the last column and row still have a chroma sample: 5 x 3 pixels
    // need 3 x 2 samples in each chroma plane.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const struct {
        const char* name;
        const KarvexPlane& plane;
        int columns, rows;
    } planes[] = {{"Y", y, width, height},
                  {"U", u, chromaWidth, chromaHeight},
                  {"V", v, chromaWidth, chromaHeight}};
    // The order of the checks matters: the pixel stride is known to be at least 1 before the bytes
    // of a row are derived from it, and the row stride is known to cover a row before the length
    // is judged.
    for (const auto& p : planes) {
        if (!p.plane.data) {
            KLOGE("applyFilter(): the %s plane has no data; the frame is unchanged", p.name);
            return false;
        }
        if (p.plane.pixelStride < 1) {
            KLOGE("applyFilter(): the %s plane's pixel stride %d is below 1; the frame is "
                  "unchanged",
                  p.name, p.plane.pixelStride);
            return false;
        }
        // The last sample takes one byte, not a whole pixel stride. For 640 x 480 pixels with a
        // chroma pixel stride of 2, a row is 319 * 2 + 1 = 639 bytes; at a row stride of 640 the
        // plane needs 239 * 640 + 639 = 153599 bytes, one less than 240 full rows.
        const int64_t rowBytes = static_cast<int64_t>(p.columns - 1) * p.plane.pixelStride + 1;
        // A row has at least one byte, so this also turns away zero and negative row strides. The
        // later casts of the strides to size_t rely on that.
        if (p.plane.rowStride < rowBytes) {
            KLOGE("applyFilter(): the %s plane's row stride %d is below the %lld bytes of a row; "
                  "the frame is unchanged",
                  p.name, p.plane.rowStride, static_cast<long long>(rowBytes));
            return false;
        }
        const int64_t needed = neededBytes(p.rows, p.plane.rowStride, rowBytes);
        if (p.plane.length < needed) {
            KLOGE("applyFilter(): the %s plane holds %d bytes, %d rows of row stride %d need "
                  "%lld; the frame is unchanged",
                  p.name, p.plane.length, p.rows, p.plane.rowStride,
                  static_cast<long long>(needed));
            return false;
        }
    }
    return true;
}

} // namespace

// Picks the road for a frame: one of these four settings is enough for the effect road, otherwise
// the frame is packed. It reads the current state, so a filter change counts from the next frame
// on.
bool KarvexRenderInternal::needCombineShaders() const {
    const KvRenderState& state = render.state;
    return state.glitchEnabled || state.zorbelEnabled || state.bloomThreshold > 0 ||
           state.fringing > 0;
}

void KarvexRenderInternal::applyFilter(unsigned char* data, INPUT_YUV_TYPE type) {
    logTid("applyFilter");
    if (!data) {
        KLOGE("applyFilter(): the frame buffer is null");
        return;
    }
    applyFilterNV12OrNV21(data, type);
}

void KarvexRenderInternal::applyFilter(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type) {
    logTid("applyFilter_Y_UV");
    if (!y || !uv) {
        KLOGE("applyFilter(): a frame buffer is null");
        return;
    }
    applyFilterNV12OrNV21(y, uv, type);
}

// Takes the geometry from its arguments and leaves callerGeometry alone, so it needs no setYUVsize
// and does not disturb the one in force for the layout calls. The planes are checked before the
// context is touched.
void KarvexRenderInternal::applyFilter(int width, int height, const KarvexPlane& y,
                                       const KarvexPlane& u, const KarvexPlane& v) {
    logTid("applyFilter_planes");
    if (!describeAFrame(width, height, y, u, v)) {
        return;
    }
    logThreads("applyFilterNV12OrNV21()");
    if (refusesFrames()) {
        return;
    }
    // Held until the method returns, so that the upload, the draw and the read-back all run inside
    // it.
    const ContextScope scope(render, "applyFilter()");
    if (scope.refused()) {
        return;
    }
    const karvex::FramePlanes frame = karvex::FramePlanes::ofPlanes(
        width, height, y.data, static_cast<size_t>(y.rowStride),
        {u.data, static_cast<size_t>(u.rowStride), static_cast<unsigned>(u.pixelStride)},
        {v.data, static_cast<size_t>(v.rowStride), static_cast<unsigned>(v.pixelStride)});
    // Its own geometry: no padding rows between its planes.
    const int largest = largestTexture;
    // A limit of 0 means that the query in initAll gave no value; nothing is refused on its
    // account then.
    const bool effectFits = largest <= 0 || (width <= largest && height <= largest);
    // packedFits is simply given as true, because usePackedGeometry works out the packed size and
    // checks it before anything is uploaded. The null layout tells the effect road to find out
    // from the planes how the chroma lies.
    runFrame(frame, FrameGeometry{width, height, y.rowStride, height, effectFits, true}, nullptr,
             {true, true});
}

// The null chroma pointer stands for chroma in the same buffer; runLayoutFrame works out where it
// begins.
void KarvexRenderInternal::applyFilterNV12OrNV21(unsigned char* data, INPUT_YUV_TYPE type) {
    applyFilterNV12OrNV21(data, nullptr, type);
}

void KarvexRenderInternal::applyFilterNV12OrNV21(unsigned char* y, unsigned char* uv,
                                                 INPUT_YUV_TYPE type) {
    logThreads("applyFilterNV12OrNV21()");
    if (refusesFrames()) {
        return;
    }
    const ContextScope scope(render, "applyFilter()");
    if (scope.refused()) {
        return;
    }
    runLayoutFrame(y, uv, type, {true, true});
}

bool KarvexRenderInternal::refusesFrames() const {
    if (render.isInitialized) {
        return false;
    }
    // init() clears the text when it starts and refuseInit() fills it, so an empty text on an
    // uninitialised engine means that init() was not called.
    if (initFailure.empty()) {
        KLOGE("applyFilter(): init() has not been called; the frame is unchanged");
    } else {
        KLOGE("applyFilter(): init() failed (%s); the frame is unchanged", initFailure.c_str());
    }
    return true;
}

void KarvexRenderInternal::runLayoutFrame(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type,
                                          const PackedOptions& options) {
    const FrameGeometry& g = callerGeometry;
    // A width of 0 marks the reset geometry: isFrameGeometry lets only widths above 0 through.
    if (g.width == 0) {
        KLOGE("%s", skNoGeometry);
        return;
    }
    if (!isLayout(type)) {
        KLOGE("applyFilter(): the frame type %d is none of NV21, NV12 and YV12; the frame is "
              "unchanged",
              static_cast<int>(type));
        return;
    }
    // The chroma begins after all scanlines, not after the visible rows. With a stride of 1920,
    // 1080 visible rows and a scanline of 1088 it starts at byte 2088960, not at 2073600.
    unsigned char* chroma = uv ? uv : y + static_cast<size_t>(g.stride) * g.scanline;
    const karvex::FramePlanes frame =
        karvex::FramePlanes::ofLayout(type, y, chroma, g.width, g.height, g.stride);
    // The same memory as `frame`, described the way the effect renderer takes it; the packed road
    // does not use it.
    const EffectFrame layout{y, chroma, type, g.stride, g.scanline};
    runFrame(frame, g, &layout, options);
}

// The common path of layout and plane frames. The caller must hold a context scope, since both
// roads make GL calls. Each road tests only its own size limit, so a geometry too large for one
// may still be filtered by the other.
void KarvexRenderInternal::runFrame(const karvex::FramePlanes& frame, const FrameGeometry& geometry,
                                    const EffectFrame* layout, const PackedOptions& options) {
    if (needCombineShaders()) {
        // The LUT texture is N * N texels wide and N high, so its height is the number of steps
        // per colour: 16 for the 256 x 16 texture that initAll makes.
        render.state.lut_size = static_cast<float>(render.state.lut_texture.height);
        if (!geometry.fitsTextures) {
            KLOGE("applyFilter(): the frame exceeds the largest texture; the frame is unchanged");
            return;
        }
        runEffectFrame(frame, layout);
        return;
    }
    // setYUVsize clears this flag when the packed frame is larger than a texture may be. It is
    // tested after the choice of road because effect frames do not depend on it.
    if (!geometry.packedFits) {
        KLOGE("%s", skNoGeometry);
        return;
    }
    render.state.lut_size = static_cast<float>(render.state.lut_texture.height);
    // A packed frame frees the effect road's frame-size resources.
    if (options.freeEffectCaches && render.effectRenderer) {
        render.effectRenderer->clearCache();
    }
    runPackedFrame(frame, geometry, options.storeTextureSize);
}

// Hands the vignette values to the shared state and then takes the same path as a layout frame.
// The unnamed bool has no influence.
void KarvexRenderInternal::applyFilterNV12OrNV21WithVignette(unsigned char* data, bool,
                                                             INPUT_YUV_TYPE type, float amount,
                                                             float feather, float highlights,
                                                             float exposure, float roundness,
                                                             float size, bool storeTextureSize) {
    logTid("applyFilterNV12OrNV21WithVignette");
    KLOGD("start get output");
    if (!data) {
        KLOGE("applyFilter(): the frame buffer is null");
        return;
    }
    {
        const ContextScope scope(render, "applyFilterNV12OrNV21WithVignette()");
        if (scope.refused()) {
            return;
        }
        KvRenderState& state = render.state;
        setVignette(state, amount, feather, highlights, exposure, roundness, size);
        preparePackedPrograms();
        state.lut_size = static_cast<float>(state.lut_texture.height);
        // The second option is off, so a packed frame from here leaves the caches of the effect
        // renderer in place. The first lets the caller keep the textureSize of an earlier frame.
        runLayoutFrame(data, nullptr, type, {storeTextureSize, false});
    }
    if (render.ownsContext) {
        KLOGD("egl pause");
    }
}

// Takes the effect road whatever needCombineShaders would say, with the geometry from setYUVsize.
// It opens no context scope, so the caller must have the engine's context current, and it returns
// without a log line when it cannot run.
void KarvexRenderInternal::applyFilterWithCombineShaders(unsigned char* data, INPUT_YUV_TYPE type) {
    const FrameGeometry& g = callerGeometry;
    if (!data || g.width == 0 || !g.fitsTextures) {
        return;
    }
    runEffectFrame(
        {data, data + static_cast<size_t>(g.stride) * g.scanline, type, g.stride, g.scanline},
        g.width, g.height);
}

// Three ways lead to the effect renderer, the cheapest first: a caller's layout is passed on as it
// is, planes that already form interleaved pairs are described as such, and all others go through
// a copy in effectChroma.
void KarvexRenderInternal::runEffectFrame(const karvex::FramePlanes& frame,
                                          const EffectFrame* layout) {
    if (layout) {
        runEffectFrame(*layout, frame.width(), frame.height());
        return;
    }
    // The effect road reads one stride for the Y and the chroma rows: chroma in pairs of that
    // stride is read where it lies, other chroma goes through interleaved rows of it.
    unsigned char* first = nullptr;
    size_t pitch = 0;
    size_t rowBytes = 0;
    bool uFirst = false;
    const int stride = static_cast<int>(frame.lumaPitch());
    // The pitch is compared as well, because chroma rows of another length than the Y rows would
    // be read at the wrong offsets.
    if (frame.interleaved(first, pitch, rowBytes, uFirst) && pitch == frame.lumaPitch()) {
        // Which sample comes first in memory decides the type: U before V is NV12, V before U is
        // NV21. Planes bring no padding rows, so the height serves as the scanline.
        runEffectFrame({frame.luma(), first, uFirst ? NV12 : NV21, stride, frame.height()},
                       frame.width(), frame.height());
        return;
    }
    KLOGD("applyFilter(): copies the chroma into interleaved rows: its planes are not "
          "interleaved pairs of the Y row stride");
    const unsigned rows = (static_cast<unsigned>(frame.height()) + 1) / 2;
    // A row of the copy is one Y pitch long and a pair takes two bytes, so the pitch limits the
    // pairs. A frame 5 pixels wide has 3 chroma columns; at a pitch of 6 all 3 fit, at a pitch of
    // 5 only 2 do.
    const unsigned pairs =
        std::min(frame.chromaColumns(), static_cast<unsigned>(frame.lumaPitch() / 2));
    effectChroma.resize(frame.lumaPitch() * rows);
    frame.interleaveChroma(effectChroma.data(), frame.lumaPitch(), pairs, rows);
    // The copy is announced as NV21, so both chroma helpers have to keep V ahead of U in each
    // pair.
    runEffectFrame({frame.luma(), effectChroma.data(), NV21, stride, frame.height()}, frame.width(),
                   frame.height());
    // The renderer writes its result over the rows it read. The luma is thereby done in place, but
    // the chroma has to be carried back from the copy, with the same pitch and number of pairs as
    // on the way in.
    frame.deinterleaveChroma(effectChroma.data(), frame.lumaPitch(), pairs);
}

void KarvexRenderInternal::runEffectFrame(const EffectFrame& frame, int width, int height) {
    OrvaneRenderer* effect = render.effectRenderer.get();
    if (!effect) {
        return;
    }
    // After its caches were freed the effect renderer has no frame size, and a frame of
    // another geometry may have come in between: it takes this frame's.
    effect->setInputYuvDataSize(width, frame.stride, height, frame.scanline);
    effect->setInputYuvData(frame.y, frame.chroma, frame.type);
    // Input and output are the same buffers: the filtered frame replaces the caller's.
    effect->render(&render.state, frame.y, frame.chroma);
}

// Filters a frame as raw bytes: it settles the geometry, uploads the Y and chroma rows as RGBA
// texels, draws into targetTexture and reads that back over the caller's planes. The refusals come
// before the read-back, so a refused frame keeps its contents.
void KarvexRenderInternal::runPackedFrame(const karvex::FramePlanes& frame,
                                          const FrameGeometry& geometry, bool storeTextureSize) {
    // The vignette call arrives here without passing refusesFrames, so the check is made again.
    if (!render.isInitialized) {
        KLOGE("applyFilter(): init() has not been called; the frame is unchanged");
        return;
    }
    if (!usePackedGeometry(geometry)) {
        return;
    }
    // Without a program there is nothing to draw; reading the target back would overwrite the
    // caller's frame with whatever it holds.
    const bool specialised = render.packedPrograms->draws();
    if (!specialised && !render.renderer) {
        KLOGE("applyFilter(): the packed filter program is not available; the frame is "
              "unchanged");
        return;
    }
    // One RGBA texel carries four neighbouring bytes of a row: a stride of 1920 makes 480 texels.
    // The division leaves no rest because packedGeometryOf rounds the stride up to a multiple of
    // 4.
    const int texelsWide = render.stride / 4;
    const bool folded = render.state.isAdjustHeight != 0;
    // A folded texture row holds two frame rows, each half as wide. A frame stride of 1920 becomes
    // a render.stride of 3840, thus 960 texels in a texture row and 480 for each frame row.
    const PackedLayout layout{folded ? texelsWide / 2 : texelsWide, render.scanline,
                              folded ? 2 : 1};
    const int margin = render.strideRightMargin;
    if (margin != 0) {
        KLOGD("adjustInputByRightMarin, strideRightMargin = %d, newStride=%d \n", margin,
              render.stride);
    }
    glBindTexture(GL_TEXTURE_2D, render.state.yuv_texture.id);
    const bool uFirst = packedFrame.upload(frame, layout);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The upload finds out whether U or V comes first, so the uniforms can only be stored after
    // it, and they must be in place before the draw.
    storePackedUniforms(uFirst, storeTextureSize);
    if (drawPackedTarget(specialised)) {
        packedFrame.readBack(frame, layout);
    } else {
        KLOGE("applyFilter(): the packed filter program is not available; the frame is "
              "unchanged");
    }
    // Not earlier: the read-back takes its pixels from the framebuffer that drawPackedTarget
    // leaves bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (margin != 0) {
        KLOGD("adjustOutputByRightMarin, strideRightMargin = %d, newStride=%d \n", margin,
              render.stride);
    }
}

void KarvexRenderInternal::storePackedUniforms(bool uFirst, bool storeTextureSize) {
    KvRenderState& state = render.state;
    const float P = static_cast<float>(render.stride);
    const float S = static_cast<float>(render.scanline);
    // When this is off, textureSize keeps what an earlier call stored, while the other sizes still
    // follow the frame.
    if (storeTextureSize) {
        state.textureSize[0] = P;
        state.textureSize[1] = S;
    }
    state.yuv_type = uFirst ? 1.0f : 0.0f;
    state.offset = S;
    // For a stride of 1920 and a scanline of 1080 the size is 480 x 1620 texels: 1080 Y rows with
    // 540 chroma rows after them, which is why offset is the scanline. imgSize counts bytes across
    // instead of texels.
    state.size[0] = static_cast<float>(render.stride / 4);
    state.size[1] = static_cast<float>(render.scanline * 3 / 2);
    state.imgSize[0] = P;
    state.imgSize[1] = S;
}

// Returns false when neither kind of program drew. The target was invalidated by then and has
// undefined contents, so the caller must not read it back.
bool KarvexRenderInternal::drawPackedTarget(bool specialised) {
    KvRenderState& state = render.state;
    const int texelsWide = render.stride / 4;
    const int texelsHigh = render.scanline * 3 / 2;
    glBindFramebuffer(GL_FRAMEBUFFER, render.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           state.targetTexture.id, 0);
    // The draws write every texel of the target: what it held before need not be kept.
    GLUtils::invalidateColour();
    glViewport(0, 0, texelsWide, texelsHigh);
    // A specialised program can still decline here although draws() said yes; the general renderer
    // then takes over if there is one.
    if (specialised && render.packedPrograms->draw(texelsWide, render.scanline, texelsHigh)) {
        return true;
    }
    if (!render.renderer) {
        return false;
    }
    drawPackedFrame(state, *render.renderer, *render.renderer, texelsWide, render.scanline,
                    texelsHigh);
    return true;
}
