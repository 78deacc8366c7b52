#pragma once

#include "KarvexRender.h"
#include "effects/OrvaneRenderer.h"
#include "engine/EglHelper.h"
#include "engine/TextureRoad.h"
#include "gl/ContextTag.h"
#include "packed/PackedPrograms.h"
#include "packed/ShaderRender.h"
#include "state/KvRenderState.h"

#include <cstdint>
#include <memory>
#include <string>

// Every resource of one frame stream. Destroying it releases the GL objects it made, with
// the engine's own context current when it has one; away from the caller's context it was
// initialised on, it deletes no GL name (they died with that context, or are its own), and
// logs that once. Exported with the engine instance, whose internals() hands it to callers.
class KARVEX_EXPORT RenderInternal {
public:
    RenderInternal() = default;
    virtual ~RenderInternal();
    RenderInternal(const RenderInternal&) = delete;
    RenderInternal& operator=(const RenderInternal&) = delete;

    int64_t instanceId = 0;
    unsigned int framebuffer = 0; // the packed road's framebuffer object
    std::string staticLUTPath;    // ends in "/" once set
    int stride = 0;               // padded stride, doubled when rows are folded
    int scanline = 0;             // rounded up to even, halved when rows are folded
    bool ownsContext = false;
    bool isInitialized = false;
    std::unique_ptr<ShaderRender> renderer; // the general packed program
    std::unique_ptr<PackedPrograms> packedPrograms;
    std::unique_ptr<OrvaneRenderer> effectRenderer;
    // Made by the first frame of the texture road.
    std::unique_ptr<TextureRoad> textureRoad;
    KvRenderState state;
    int width = 0;
    int height = 0;
    int maxTextureSize = 0;
    int strideRightMargin = 0; // bytes that round the caller's stride up to a multiple of 4
    EglHelper egl;
    // The context init made the GL objects in: the own context, or the caller's.
    ContextTag context{EGL_NO_CONTEXT};
};
