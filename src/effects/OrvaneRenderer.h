#pragma once

#include "KarvexRender.h"
#include "effects/GlitchRenderer.h"
#include "gl/CycleTextures.h"
#include "gl/GLUtils.h"
#include "gl/Shader.h"
#include "gl/Texture.h"
#include "image/StackString.h"
#include "sprite/SpritesManager.h"
#include "state/KvRenderState.h"

#include <functional>
#include <memory>

// The effect renderer: runs the chain of passes of every effect filter over a camera frame.
//
// Pass contract: every pass works on the frame ring (getCycleTextures()), where current()
// holds the latest image and the framebuffer targets the other texture. A pass that runs makes
// its program current, binds current() to unit 0 (its own textures on units 1 and up, all
// GL_LINEAR and GL_CLAMP_TO_EDGE unless the pass says otherwise; current() GL_NEAREST for a pass
// that reads each pixel at its texel centre), sets `texture` = 0 and its
// other uniforms, draws with Shader::render(Shader::skUniformMVP, matrix), then calls
// _endPass(ring). A pass whose switch is off, or whose program is missing, returns at once:
// it draws nothing and leaves the ring where it was. _runPass is this contract; a pass gives
// it its slot and its uniforms once its switch is on.
//
// The passes live in the files of their families: the colour passes in ColourPasses.cpp, the
// lens passes and the bloom ring in LensPasses.cpp, the sprite pass in SpritePass.cpp. Each of
// those files also answers for the program sources of its passes (the _...ProgramSources
// functions), which makeOnTheFlyResource builds into the registry.
class OrvaneRenderer : public GlitchRenderer {
public:
    OrvaneRenderer() = default;
    // Builds every program of the chain whose slot is still empty: slots 0 to 2 through the
    // bases, then 3 to 15 in ascending order.
    void makeOnTheFlyResource() override;
    ~OrvaneRenderer() override;
    // The frame-size caches of the bases and the bloom ring; programs, seeds and the
    // optimisation choice stay.
    void clearCache() override;

    // Runs the whole chain on the frame staged by the preceding setInputYuvData and writes the
    // result over the caller's frame; a frame with one buffer has its chroma at
    // getUVAddressFromYUVData(yuv).
    void render(KvRenderState* state, void* yuv);
    void render(KvRenderState* state, void* y, void* uv);

    // OPTIMIZATION_MTK waits for the GPU between groups of passes; every other value queues
    // the passes back to back. Takes effect from the next frame.
    void setOptimizationLevel(OPTIMIZATION_LEVEL level);
    void optimize_mtk();
    void optimize_normal();

    // The sprite timeline and images, made from the compiled-in sprite document on first use
    // (with the GL context current); owned by the renderer.
    sprite::SpritesManager* getSpritesManager();
    // Prepares the sprite filter's resources ahead of its first frame.
    void loadZorbelResource();
    // The combined seed string of the sprite filter; empty when it cannot be made.
    karvex::StackString getZorbelSeed();
    // A seed string that does not parse (null included) returns the sprites and the glitch
    // blocks to their own course: the frame time, or the clock and the random source.
    void setZorbelSeed(const char* seed);
    // The glitch cadence and the sprite timeline follow the frame time.
    void setFrameTime(long long presentationTimeUs) override;

    // Lens passes (LensPasses.cpp).
    void renderBloom(float threshold);
    void applyCA(KvRenderState const* state);
    // The bloom ring: two RGBA textures of 0.7 times the frame size in each direction.
    std::shared_ptr<CycleTextures> getBlurCycleTextures();

    // Colour passes (ColourPasses.cpp).
    void applyVignette(KvRenderState const* state);
    void applyGrain(KvRenderState const* state);
    void applyLut(KvRenderState const* state);
    void applyOverlay(KvRenderState const* state);

    // The colour passes a state switches on, which the chain runs in this order.
    struct ColourPassSwitches {
        bool vignette;
        bool grain;
        bool lut;
        bool overlay;
    };
    static ColourPassSwitches colourPassesOn(KvRenderState const& state);
    // The uniforms of each colour pass for a frame of `frame`'s size, with the program
    // current; a pass's own image is bound to `unit`. A program that joins several passes'
    // chunks sets each pass's uniforms.
    static void setVignetteUniforms(Shader& program, KvRenderState const& state,
                                    const Texture& frame);
    static void setGrainUniforms(Shader& program, KvRenderState const& state, const Texture& frame,
                                 unsigned unit);
    static void setLutUniforms(Shader& program, KvRenderState const& state, unsigned unit);
    static void setOverlayUniforms(Shader& program, KvRenderState const& state, unsigned unit);

    // A frame that comes as an RGB image instead of YUV bytes: makes the ring width x height,
    // lets `drawImage` draw the image into its first texture (the framebuffer and the viewport
    // are set on it; false: it could not), runs the whole chain over it and returns the ring's
    // texture that holds the result, or a record of no texture when the image was not drawn.
    // Nothing is read back.
    Texture renderImage(KvRenderState* state, unsigned width, unsigned height,
                        const std::function<bool()>& drawImage);

    // Sprite pass (SpritePass.cpp); clears state->zorbelTimelineReset once it has restarted
    // the timeline.
    void renderSprites(KvRenderState* state);

protected:
    // The hook called between groups of passes.
    using OptimizeFunc = void (OrvaneRenderer::*)();

    // The sources of one program; a null vertex source means the default vertex program, a
    // null fragment source a slot without a program in this library.
    struct ProgramSources {
        const char* vertex;
        const char* fragment;
    };
    static ProgramSources _lensProgramSources(karvex::ShaderNames slot);
    static ProgramSources _colourProgramSources(karvex::ShaderNames slot);
    static ProgramSources _spriteProgramSources(karvex::ShaderNames slot);

    // Sets a pass's own textures (units 1 and up) and uniforms, with its program current and
    // the ring's current() (`frame`) bound to unit 0 as `texture`.
    using PassUniforms = std::function<void(Shader& program, const Texture& frame)>;
    // One pass of the contract: nothing before the frame is loaded or without the slot's
    // program; otherwise the program over current(), the pass's uniforms, the draw with
    // `matrix` and the end of the pass.
    void _runPass(karvex::ShaderNames slot, const PassUniforms& uniforms,
                  const float* matrix = GLUtils::skIdentityMat4x4);
    // The same for a pass that reads the frame only at its own pixel's texel centre, drawn with
    // the identity matrix: the frame is read with nearest filtering, which returns exactly that
    // texel in one fetch where the linear filter takes four.
    void _runExactPass(karvex::ShaderNames slot, const PassUniforms& uniforms);
    // The end of every pass: attaches current() to the framebuffer and advances the ring, so
    // the texture just drawn becomes current() and the old input the next target.
    void _endPass(CycleTextures& ring);
    // The frame turned by `matrix` into the other texture of the ring.
    void _copyPass(const float* matrix);
    // The frame copied texel for texel into the other texture of the ring, without a draw;
    // leaves the framebuffer and the ring as _endPass does.
    void _copyFrame();

    Texture blurRingTextures[2];
    std::shared_ptr<CycleTextures> blurRing;
    std::shared_ptr<sprite::SpritesManager> spritesManager;
    OptimizeFunc optimizeFunc = &OrvaneRenderer::optimize_normal;

private:
    static ProgramSources _programSources(karvex::ShaderNames slot);
    // The passes between the frame's arrival in the ring and its departure from it.
    void _runChain(KvRenderState* state);
    void _runPassFiltered(karvex::ShaderNames slot, const PassUniforms& uniforms,
                          const float* matrix, int frameFilter);
    // Turns the frame by the screen rotation, runs the sprites and the glitch blocks in the
    // turned frame and turns it back.
    void _renderSpriteBlock(KvRenderState* state);
};
