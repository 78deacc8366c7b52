// Per-frame processing: the choice of road, the packed road end to end and the hand-over to
// the effect road.
#include "engine/KarvexRenderInternal.h"

#include "base/Log.h"
#include "engine/ContextScope.h"
#include "gl/GLUtils.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>

namespace {

// Before the first setYUVsize, and after one that was refused.
const char skNoGeometry[] = "applyFilter(): no frame geometry from setYUVsize(); the frame is "
                            "unchanged";

} // namespace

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
    // The caller's buffers hold stride * scanline and half as many bytes of the geometry
    // given to setYUVsize; without one nothing is read or written.
    const size_t n = static_cast<size_t>(callerGeometry.stride) * callerGeometry.scanline;
    if (n == 0) {
        KLOGE("%s", skNoGeometry);
        return;
    }
    // Both roads read from and write into both buffers; only a packed frame whose stride is
    // off the four-byte grid goes through one padded buffer.
    if (takesEffectRoad(type) || render.strideRightMargin == 0) {
        applyFilterNV12OrNV21(y, uv, type);
        return;
    }
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(n * 3 / 2));
    if (!buffer) {
        KLOGE("applyFilter(): no memory for a frame of %zu bytes; the frame is unchanged",
              n * 3 / 2);
        return;
    }
    std::memcpy(buffer, y, n);
    std::memcpy(buffer + n, uv, n / 2);
    applyFilterNV12OrNV21(buffer, nullptr, type);
    std::memcpy(y, buffer, n);
    std::memcpy(uv, buffer + n, n / 2);
    std::free(buffer);
}

bool KarvexRenderInternal::takesEffectRoad(INPUT_YUV_TYPE type) const {
    return needCombineShaders() || type == YV12;
}

void KarvexRenderInternal::runFrame(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type,
                                    bool storeTextureSize) {
    if (!takesEffectRoad(type)) {
        runPackedFrame(y, uv, type, storeTextureSize);
        return;
    }
    // The selection of a plain filter builds no effect programs; its YV12 frames need them.
    if (!needCombineShaders() && render.effectRenderer) {
        render.effectRenderer->makeOnTheFlyResource();
    }
    runEffectFrame(
        y, uv ? uv : y + static_cast<size_t>(callerGeometry.stride) * callerGeometry.scanline,
        type);
}

void KarvexRenderInternal::applyFilterNV12OrNV21(unsigned char* data, INPUT_YUV_TYPE type) {
    applyFilterNV12OrNV21(data, nullptr, type);
}

void KarvexRenderInternal::applyFilterNV12OrNV21(unsigned char* y, unsigned char* uv,
                                                 INPUT_YUV_TYPE type) {
    logThreads("applyFilterNV12OrNV21()");
    if (!render.isInitialized) {
        if (initFailure.empty()) {
            KLOGE("applyFilter(): init() has not been called; the frame is unchanged");
        } else {
            KLOGE("applyFilter(): init() failed (%s); the frame is unchanged", initFailure.c_str());
        }
        return;
    }
    const ContextScope scope(render, "applyFilter()");
    if (scope.refused()) {
        return;
    }
    if (takesEffectRoad(type)) {
        render.state.lut_size = static_cast<float>(render.state.lut_texture.height);
    } else {
        startPackedFrame();
    }
    runFrame(y, uv, type, true);
}

void KarvexRenderInternal::startPackedFrame() {
    render.state.lut_size = static_cast<float>(render.state.lut_texture.height);
    // A packed frame frees the effect road's frame-size resources.
    if (render.effectRenderer) {
        render.effectRenderer->clearCache();
    }
}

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
        runFrame(data, nullptr, type, storeTextureSize);
    }
    if (render.ownsContext) {
        KLOGD("egl pause");
    }
}

void KarvexRenderInternal::applyFilterWithCombineShaders(unsigned char* data, INPUT_YUV_TYPE type) {
    if (!data) {
        return;
    }
    runEffectFrame(
        data, data + static_cast<size_t>(callerGeometry.stride) * callerGeometry.scanline, type);
}

void KarvexRenderInternal::runEffectFrame(unsigned char* y, unsigned char* uv,
                                          INPUT_YUV_TYPE type) {
    OrvaneRenderer* effect = render.effectRenderer.get();
    if (!effect) {
        return;
    }
    // After its caches were freed the effect renderer has no frame size: give it the caller's
    // geometry again, so that the frame is filtered.
    const FrameGeometry& g = callerGeometry;
    if (g.width == 0) {
        KLOGE("%s", skNoGeometry);
        return;
    }
    if (!g.fitsTextures) {
        KLOGE("applyFilter(): the frame exceeds the largest texture; the frame is unchanged");
        return;
    }
    if (g.width > 0 && g.height > 0 &&
        !effect->isCompatible(static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                              type)) {
        effect->setInputYuvDataSize(g.width, g.stride, g.height, g.scanline);
    }
    effect->setInputYuvData(y, uv, type);
    effect->render(&render.state, y, uv);
}

unsigned char* KarvexRenderInternal::adjustInputByRightMargin(unsigned char* data, int margin,
                                                              int paddedStride, int scanline) {
    if (margin == 0) {
        return data;
    }
    KLOGD("adjustInputByRightMarin, strideRightMargin = %d, newStride=%d \n", margin, paddedStride);
    const bool folded = render.state.isAdjustHeight != 0;
    const size_t callerStride = (folded ? paddedStride / 2 : paddedStride) - margin;
    const size_t rows = static_cast<size_t>(folded ? scanline * 2 : scanline) * 3 / 2;
    const size_t rowBytes = callerStride + margin;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(rowBytes * rows));
    if (!buffer) {
        return nullptr;
    }
    // The margin of a row is drawn with the row's last bytes (chroma pairs straddle it), so
    // it holds zeros rather than whatever the heap left there.
    for (size_t row = 0; row < rows; ++row) {
        std::memcpy(buffer + row * rowBytes, data + row * callerStride, callerStride);
        std::memset(buffer + row * rowBytes + callerStride, 0, static_cast<size_t>(margin));
    }
    return buffer;
}

void KarvexRenderInternal::adjustOutputByRightMargin(unsigned char* data, unsigned char* buffer,
                                                     int margin, int paddedStride, int scanline) {
    if (margin == 0) {
        return;
    }
    KLOGD("adjustOutputByRightMarin, strideRightMargin = %d, newStride=%d \n", margin,
          paddedStride);
    const bool folded = render.state.isAdjustHeight != 0;
    const size_t callerStride = (folded ? paddedStride / 2 : paddedStride) - margin;
    const size_t rows = static_cast<size_t>(folded ? scanline * 2 : scanline) * 3 / 2;
    const size_t rowBytes = callerStride + margin;
    for (size_t row = 0; row < rows; ++row) {
        std::memcpy(data + row * callerStride, buffer + row * rowBytes, callerStride);
    }
    std::free(buffer);
}

void KarvexRenderInternal::runPackedFrame(unsigned char* y, unsigned char* uv, INPUT_YUV_TYPE type,
                                          bool storeTextureSize) {
    KvRenderState& state = render.state;
    const int P = render.stride;
    const int S = render.scanline;
    const int texelsWide = P / 4;
    const int texelsHigh = S * 3 / 2;
    if (P == 0 || S == 0) {
        KLOGE("%s", skNoGeometry);
        return;
    }
    if (!render.isInitialized) {
        KLOGE("applyFilter(): init() has not been called; the frame is unchanged");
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
    const Texture& input = state.yuv_texture;
    const Texture& target = state.targetTexture;
    if (target.width != static_cast<uint32_t>(texelsWide) ||
        target.height != static_cast<uint32_t>(texelsHigh) || input.width != target.width ||
        input.height != target.height) {
        KLOGE("applyFilter(): the frame type does not match the geometry given to "
              "setYUVsize(); the frame is unchanged");
        return;
    }

    // A stride off the four-byte grid goes through a padded copy of the one-buffer frame.
    unsigned char* data = y;
    if (render.strideRightMargin != 0) {
        render.workBuffer = adjustInputByRightMargin(y, render.strideRightMargin, P, S);
        if (!render.workBuffer) {
            KLOGE("applyFilter(): no memory for the padded frame; the frame is unchanged");
            return;
        }
        data = render.workBuffer;
        uv = nullptr;
    }
    // The Y rows fill the first S texel rows (folded or not), the chroma rows the rest.
    unsigned char* luma = data;
    unsigned char* chroma = uv ? uv : data + static_cast<size_t>(P) * S;
    const int chromaRows = texelsHigh - S;

    glBindTexture(GL_TEXTURE_2D, input.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texelsWide, S, GL_RGBA, GL_UNSIGNED_BYTE, luma);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, S, texelsWide, chromaRows, GL_RGBA, GL_UNSIGNED_BYTE,
                    chroma);
    glBindTexture(GL_TEXTURE_2D, 0);

    if (storeTextureSize) {
        state.textureSize[0] = static_cast<float>(P);
        state.textureSize[1] = static_cast<float>(S);
    }
    state.yuv_type = type == NV12 ? 1.0f : 0.0f;
    state.offset = static_cast<float>(S);
    state.size[0] = static_cast<float>(texelsWide);
    state.size[1] = static_cast<float>(texelsHigh);

    glBindFramebuffer(GL_FRAMEBUFFER, render.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.id, 0);
    // The draws write every texel of the target: what it held before need not be kept.
    GLUtils::invalidateColour();
    glViewport(0, 0, texelsWide, texelsHigh);

    state.imgSize[0] = static_cast<float>(P);
    state.imgSize[1] = static_cast<float>(S);

    if (specialised) {
        render.packedPrograms->draw(texelsWide, S, texelsHigh);
    } else {
        drawPackedFrame(state, *render.renderer, *render.renderer, texelsWide, S, texelsHigh);
    }

    glReadPixels(0, 0, texelsWide, S, GL_RGBA, GL_UNSIGNED_BYTE, luma);
    glReadPixels(0, S, texelsWide, chromaRows, GL_RGBA, GL_UNSIGNED_BYTE, chroma);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (render.workBuffer) {
        adjustOutputByRightMargin(y, render.workBuffer, render.strideRightMargin, P, S);
        render.workBuffer = nullptr;
    }
}
