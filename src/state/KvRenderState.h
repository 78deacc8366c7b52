#pragma once

#include "gl/Texture.h"

// Every parameter of the current filter and frame. The packed program reads fields by their
// position in this record (see StateParameter), the effect passes through a pointer, so the
// order of the fields is part of the engine's contract.
struct KvRenderState {
    float crop[4] = {0, 0, 1, 1};
    float vignette_amount = 0;
    float vignette_feather = 0.5f;
    float vignette_highlights = 0.5f;
    float vignette_exposure = 0;
    float vignette_roundness = 0;
    float vignette_size = 1;
    float imgSize[2] = {1, 1};
    float texelStepScale = 1;
    float transformMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float rotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Texture lut_texture;
    Texture yuv_texture;
    Texture frameTexture;
    Texture targetTexture;
    Texture grainTexture;
    Texture overlayTexture;
    float size[2] = {1, 1};
    float offset = 0;
    float lut_size = 0;
    float lookup_intensity = 0;
    float yuv_type = 0;
    float grain_amount = 0;
    float grain_size = 0;
    float grain_highlights = 0;
    float grain_roughness = 0;
    float textureSize[2] = {1, 1};
    float grainTextureSize[2] = {1024, 1024};
    float overlay_amount = 0;
    float overlayWidth = 1000;
    float overlayHeight = 1000;
    int globalScreenRotation = 0;
    int isAdjustHeight = 0;
    float needCrop = 0;
    float bloomThreshold = 0;
    bool glitchEnabled = false;
    float fringing = 0;
    float fringing_center[2] = {0.5f, 0.5f};
    float fringing_radius = 0.8f;
    float fringing_radius_inner = 0.4f;
    bool zorbelEnabled = false;
    bool zorbelTimelineReset = false;
};

// Positions of the fields in KvRenderState, counted from 1 in declaration order; a uniform of
// the packed program names the field it reads by its position.
enum KvRenderStateField {
    kFieldNone = -1,
    kFieldCrop = 1,
    kFieldVignetteAmount,
    kFieldVignetteFeather,
    kFieldVignetteHighlights,
    kFieldVignetteExposure,
    kFieldVignetteRoundness,
    kFieldVignetteSize,
    kFieldImgSize,
    kFieldTexelStepScale,
    kFieldTransformMatrix,
    kFieldRotationMatrix,
    kFieldLutTexture,
    kFieldYuvTexture,
    kFieldFrameTexture,
    kFieldTargetTexture,
    kFieldGrainTexture,
    kFieldOverlayTexture,
    kFieldSize,
    kFieldOffset,
    kFieldLutSize,
    kFieldLookupIntensity,
    kFieldYuvType,
    kFieldGrainAmount,
    kFieldGrainSize,
    kFieldGrainHighlights,
    kFieldGrainRoughness,
    kFieldTextureSize,
    kFieldGrainTextureSize,
    kFieldOverlayAmount,
    kFieldOverlayWidth,
    kFieldOverlayHeight,
    kFieldGlobalScreenRotation,
    kFieldIsAdjustHeight,
    kFieldNeedCrop,
    kFieldBloomThreshold,
    kFieldGlitchEnabled,
    kFieldFringing,
    kFieldFringingCenter,
    kFieldFringingRadius,
    kFieldFringingRadiusInner,
    kFieldZorbelEnabled,
    kFieldZorbelTimelineReset,
};

// Stores the six vignette parameters.
void setVignette(KvRenderState& state, float amount, float feather, float highlights,
                 float exposure, float roundness, float size);

// Address of the field at a position, or null for a position outside the record.
const void* fieldAddress(const KvRenderState& state, int field);
