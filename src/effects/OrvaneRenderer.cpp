/*
 * Takes one frame, given as YUV bytes or drawn by a callback, through a fixed sequence of GPU
 * passes on a ring of textures. Both entry points meet in _runChain; only the YUV path writes the
 * result back to the caller's memory. A pass finds its input in the ring's current() and leaves
 * its result there, so a skipped pass does not disturb the next one. The stage field gates the
 * work: the pass helpers here draw only while it is Loaded. Programs have to be in the registry
 * beforehand, because a pass that finds its slot empty is skipped without an error.
 */
#include "effects/OrvaneRenderer.h"

#include "base/Log.h"
#include "gl/CopyProgram.h"
#include "gl/GLUtils.h"
#include "sprite/ZorbelJson.h"

#include <GLES3/gl3.h>

// The bloom ring is built from copies of the texture records, so the records in blurRingTextures
// are deleted separately. That is done only when holdsContext() agrees, since a GL delete call
// acts on the context that is current.
OrvaneRenderer::~OrvaneRenderer() {
    if (holdsContext()) {
        for (Texture& texture : blurRingTextures) {
            GLUtils::deleteTexture(texture);
        }
    }
    spritesManager.reset();
    blurRing.reset();
}

// A new program needs a case here as well as in its family's function; a slot that is not listed
// gets two null sources.
OrvaneRenderer::ProgramSources OrvaneRenderer::_programSources(karvex::ShaderNames slot) {
    switch (slot) {
    case karvex::BLOOM_THRESHOLD:
    case karvex::BLOOM_COMBINE:
    case karvex::BLUR:
    case karvex::FRINGING:
        return _lensProgramSources(slot);
    case karvex::LUT:
    case karvex::VIGNETTE:
    case karvex::GRAIN:
    case karvex::OVERLAY:
        return _colourProgramSources(slot);
    case karvex::SPRITE_NORMAL:
    case karvex::SPRITE_SCREEN:
    case karvex::SPRITE_MULTIPLY:
    case karvex::SPRITE_OVERLAY:
        return _spriteProgramSources(slot);
    case karvex::COPY:
        return {nullptr, s_copy};
    default:
        return {nullptr, nullptr};
    }
}

void OrvaneRenderer::makeOnTheFlyResource() {
    GlitchRenderer::makeOnTheFlyResource();
    // The loop relies on the enum values from BLOOM_THRESHOLD to COPY being contiguous. Filled
    // slots are skipped, so calling this again builds only what is still absent.
    for (int i = karvex::BLOOM_THRESHOLD; i <= karvex::COPY; ++i) {
        const karvex::ShaderNames slot = static_cast<karvex::ShaderNames>(i);
        if (getShader(slot)) {
            continue;
        }
        const ProgramSources sources = _programSources(slot);
        addShader(slot, sources.vertex ? Shader::Make(sources.vertex, sources.fragment)
                                       : Shader::Make(sources.fragment));
    }
}

void OrvaneRenderer::clearCache() {
    GlitchRenderer::clearCache();
    for (Texture& texture : blurRingTextures) {
        GLUtils::deleteTexture(texture);
    }
    // With no ring to reuse, getBlurCycleTextures builds a new one at the frame size of the next
    // bloom pass.
    blurRing.reset();
}

void OrvaneRenderer::setOptimizationLevel(OPTIMIZATION_LEVEL level) {
    if (level == OPTIMIZATION_MTK) {
        optimizeFunc = &OrvaneRenderer::optimize_mtk;
        KLOGD("Optimization for MTK : ON");
    } else {
        optimizeFunc = &OrvaneRenderer::optimize_normal;
    }
}

void OrvaneRenderer::optimize_mtk() {
    glFinish();
}

void OrvaneRenderer::optimize_normal() {}

sprite::SpritesManager* OrvaneRenderer::getSpritesManager() {
    if (!spritesManager) {
        spritesManager = std::make_shared<sprite::SpritesManager>(zorbel::sk_zorbel_json);
        // setFrameTime does not reach a manager that does not exist yet, so the stored time is
        // handed over here; otherwise the sprites would start off the frame time that the glitch
        // already follows.
        spritesManager->setFrameTime(frameTimeUs);
    }
    return spritesManager.get();
}

void OrvaneRenderer::loadZorbelResource() {
    getSpritesManager();
    makeOnTheFlyResource();
}

// The seed string carries the sprite timeline position beside the glitch seed.
karvex::StackString OrvaneRenderer::getZorbelSeed() {
    karvex::StackString seed;
    if (!sprite::SpritesManager::makeSeedStr(getSpritesManager()->getSpriteSeed(), getGlitchSeed(),
                                             seed)) {
        return karvex::StackString();
    }
    return seed;
}

void OrvaneRenderer::setZorbelSeed(const char* seed) {
    // A string that does not parse leaves both seeds 0, which returns both effects to their
    // own course.
    long long spriteSeed = 0;
    int glitch = 0;
    sprite::SpritesManager::parseSeedStr(seed, spriteSeed, glitch);
    getSpritesManager()->setSpriteSeed(spriteSeed);
    setGlitchSeed(glitch);
}

void OrvaneRenderer::setFrameTime(long long presentationTimeUs) {
    GlitchRenderer::setFrameTime(presentationTimeUs);
    // The manager is not created just for this, because making it needs the GL context current.
    if (spritesManager) {
        spritesManager->setFrameTime(presentationTimeUs);
    }
}

void OrvaneRenderer::_runPass(karvex::ShaderNames slot, const PassUniforms& uniforms,
                              const float* matrix) {
    _runPassFiltered(slot, uniforms, matrix, GL_LINEAR);
}

void OrvaneRenderer::_runExactPass(karvex::ShaderNames slot, const PassUniforms& uniforms) {
    _runPassFiltered(slot, uniforms, GLUtils::skIdentityMat4x4, GL_NEAREST);
}

void OrvaneRenderer::_runPassFiltered(karvex::ShaderNames slot, const PassUniforms& uniforms,
                                      const float* matrix, int frameFilter) {
    if (stage != FrameStage::Loaded) {
        return;
    }
    const std::shared_ptr<Shader> program = getShader(slot);
    if (!program) {
        return;
    }
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    // The reference stays on the input texture throughout the draw, because the ring advances only
    // in _endPass.
    const Texture& frame = ring->current();
    program->useShader();
    GLUtils::bind(frame, 0, frameFilter, frameFilter, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    program->setInt("texture", 0);
    // The callback runs after useShader because uniform calls go to the current program. It may be
    // null, as in _copyPass.
    if (uniforms) {
        uniforms(*program, frame);
    }
    program->render(Shader::skUniformMVP, matrix);
    _endPass(*ring);
}

void OrvaneRenderer::_endPass(CycleTextures& ring) {
    // Attaching comes before advancing. If A was read and B drawn, A is attached and then B
    // becomes current(), so the next pass reads B and draws into A. In the reverse order B would
    // be both source and target, which GL leaves undefined.
    selectTextureToFBO(ring.current(), false);
    ++ring;
}

void OrvaneRenderer::_copyPass(const float* matrix) {
    _runPass(karvex::COPY, nullptr, matrix);
}

void OrvaneRenderer::_copyFrame() {
    if (stage != FrameStage::Loaded) {
        return;
    }
    const std::shared_ptr<CycleTextures> ring = getCycleTextures();
    // Taken by value, since current() names the other texture once the ring advances, while the
    // size of this one is still needed below.
    const Texture frame = ring->current();
    // The framebuffer reads the frame; the copy lands in the texture that becomes current().
    selectTextureToFBO(frame, false);
    ++*ring;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ring->current().id);
    // The copy reads from the framebuffer, which holds the old frame, and writes to the texture
    // bound just above. The old texture stays attached and so becomes the next target.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(frame.width),
                        static_cast<GLsizei>(frame.height));
}

void OrvaneRenderer::_renderSpriteBlock(KvRenderState* state) {
    const int rotation = state->globalScreenRotation;
    const float* entry = GLUtils::skIdentityMat4x4;
    const float* exit = GLUtils::skIdentityMat4x4;
    // The two turns must cancel: orientation 1 goes 90 degrees in and 270 out, 360 together, and
    // orientation 2 goes 180 twice. A value outside the listed cases keeps the identity for both.
    switch (rotation) {
    case DEVICE_ORIENTATION_1:
        entry = GLUtils::skCCW90Mat4x4;
        exit = GLUtils::skCCW270Mat4x4;
        break;
    case DEVICE_ORIENTATION_2:
        entry = GLUtils::skCCW180Mat4x4;
        exit = GLUtils::skCCW180Mat4x4;
        break;
    case DEVICE_ORIENTATION_3:
        entry = GLUtils::skCCW270Mat4x4;
        exit = GLUtils::skCCW90Mat4x4;
        break;
    default:
        break;
    }

    // The sprite pass draws only parts of its target, so both ring textures must hold the
    // turned frame before it runs; the unturned frame is copied without a draw.
    if (rotation != DEVICE_ORIENTATION_0) {
        _copyPass(entry);
    }
    _copyFrame();
    (this->*optimizeFunc)();
    renderSprites(state);
    (this->*optimizeFunc)();
    // The glitch blocks are placed in the same turned frame as the sprites.
    applyGlitch(state);
    if (rotation != DEVICE_ORIENTATION_0) {
        _copyPass(exit);
    }
}

void OrvaneRenderer::render(KvRenderState* state, void* yuv) {
    if (!yuv) {
        KLOGE("OrvaneRenderer::render(): the frame buffer is null");
        return;
    }
    render(state, yuv, getUVAddressFromYUVData(yuv));
}

void OrvaneRenderer::render(KvRenderState* state, void* y, void* uv) {
    if (!state || !y || !uv) {
        KLOGE("OrvaneRenderer::render(): the render state or a frame buffer is null");
        return;
    }
    if (!hasFrame()) {
        return;
    }
    loadToGPU();
    // A frame that did not reach the GPU goes back to the caller untouched.
    if (stage != FrameStage::Loaded) {
        GLUtils::unbindFbo();
        return;
    }
    // The order is fixed: the chain leaves its result in the ring, which has to be unloaded before
    // the caller's planes can be overwritten.
    _runChain(state);
    unloadFromGPU();
    copyToYuvData(y, uv);
}

Texture OrvaneRenderer::renderImage(KvRenderState* state, unsigned width, unsigned height,
                                    const std::function<bool()>& drawImage) {
    // The state is tested first, so a null one returns before the ring is touched or the image
    // drawn. Texture id 0 tells the caller that there is no result.
    if (!state || !loadImage(width, height, drawImage)) {
        stage = FrameStage::None;
        return Texture{1, 1, 0};
    }
    _runChain(state);
    // Resetting the stage keeps later pass calls from drawing until another frame is loaded. The
    // returned texture still belongs to the ring, so a later frame may overwrite it.
    stage = FrameStage::None;
    return getCycleTextures()->current();
}

// The glitch is called from one of two places, never both: inside the sprite block on the turned
// frame, or directly on the unturned one. Fringing comes last and therefore also splits the
// colours of sprites, grain and overlay. The state is not const because the sprite pass clears its
// timeline reset flag.
void OrvaneRenderer::_runChain(KvRenderState* state) {
    renderBloom(state->bloomThreshold);
    if (state->zorbelEnabled) {
        _renderSpriteBlock(state);
    } else {
        applyGlitch(state);
    }
    (this->*optimizeFunc)();
    applyVignette(state);
    applyGrain(state);
    applyLut(state);
    applyOverlay(state);
    (this->*optimizeFunc)();
    applyCA(state);
    (this->*optimizeFunc)();
}
