/*
 * Gives access to the render state by field number, through a table of addresses built anew for
 * the record passed in, and stores the vignette group in one call. The addresses point into that
 * record and carry no type, so the reader has to know whether a position holds floats, an int, a
 * bool or a Texture.
 */
#include "state/KvRenderState.h"

const void* fieldAddress(const KvRenderState& s, int field) {
    const void* const fields[] = {
        s.crop,
        &s.vignette_amount,
        &s.vignette_feather,
        &s.vignette_highlights,
        &s.vignette_exposure,
        &s.vignette_roundness,
        &s.vignette_size,
        s.imgSize,
        &s.texelStepScale,
        s.transformMatrix,
        s.rotationMatrix,
        &s.lut_texture,
        &s.yuv_texture,
        &s.frameTexture,
        &s.targetTexture,
        &s.grainTexture,
        &s.overlayTexture,
        s.size,
        &s.offset,
        &s.lut_size,
        &s.lookup_intensity,
        &s.yuv_type,
        &s.grain_amount,
        &s.grain_size,
        &s.grain_highlights,
        &s.grain_roughness,
        s.textureSize,
        s.grainTextureSize,
        &s.overlay_amount,
        &s.overlayWidth,
        &s.overlayHeight,
        &s.globalScreenRotation,
        &s.isAdjustHeight,
        &s.needCrop,
        &s.bloomThreshold,
        &s.glitchEnabled,
        &s.fringing,
        s.fringing_center,
        &s.fringing_radius,
        &s.fringing_radius_inner,
        &s.zorbelEnabled,
        &s.zorbelTimelineReset,
    };
    constexpr int kFieldCount = sizeof(fields) / sizeof(fields[0]);
    // Compares the count alone: two swapped entries would still compile, so the order has to be
    // kept by hand.
    static_assert(kFieldCount == kFieldZorbelTimelineReset, "one address per field");
    // Positions start at 1: kFieldImgSize is 8 and reads fields[7]. kFieldNone (-1) and 0 give
    // null.
    return field >= 1 && field <= kFieldCount ? fields[field - 1] : nullptr;
}

void setVignette(KvRenderState& state, float amount, float feather, float highlights,
                 float exposure, float roundness, float size) {
    state.vignette_amount = amount;
    state.vignette_feather = feather;
    state.vignette_highlights = highlights;
    state.vignette_exposure = exposure;
    state.vignette_roundness = roundness;
    state.vignette_size = size;
}
