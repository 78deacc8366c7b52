// The colour passes of the effect chain: vignette, film grain, colour lookup and overlay. They
// give a frame of the effect road the look that the packed program gives a plain frame, read
// from the same render state.
#include "effects/OrvaneRenderer.h"

#include "effects/ColourPassChunks.h"
#include "gl/GLUtils.h"
#include "gl/ShaderSource.h"

#include <GLES3/gl3.h>

#include <cmath>

namespace {

// The vignette runs when the absolute amount reaches this, compared in double precision.
constexpr double kVignetteMinAmount = 0.000001;
// Jitter of the grain lookup is divided by this scale; frames are sampled at pixel scale.
constexpr float kGrainTextureScale = 1.0f;
// The vignette's centre in frame coordinates.
constexpr float kVignetteCentre = 0.5f;

// A pass of its own reads its image on the unit after the frame's.
constexpr unsigned kPassImageUnit = 1;

bool bindImage(Texture const& tex, unsigned unit, int wrap) {
    return GLUtils::bind(tex, unit, GL_LINEAR, GL_LINEAR, wrap, wrap);
}

// Grain and overlay images follow the screen orientation; codes other than 1 to 3 turn them as
// code 0 does.
int lookupRotation(int rotation) {
    return rotation >= DEVICE_ORIENTATION_1 && rotation <= DEVICE_ORIENTATION_3
               ? rotation
               : DEVICE_ORIENTATION_0;
}

} // namespace

// The program of one colour pass: the frame's colour through the function the pass's chunk
// defines as KV_PASS, alpha kept.
constexpr char s_colourPassMain[] = R"SHADER(
void main() {
    vec4 color = texture2D(texture, coord.xy);
    gl_FragColor = vec4(KV_PASS(color.rgb), color.a);
}
)SHADER";

constexpr auto s_vignetteProgram = karvex::join(
    karvex::s_colourPassHead, karvex::s_luminance, karvex::s_pixelNoise, karvex::s_vignette,
    karvex::s_vignettePass, "#define KV_PASS vignettePass\n", s_colourPassMain);
constexpr auto s_grainProgram = karvex::join(
    karvex::s_colourPassHead, karvex::s_luminance, karvex::s_screenTurn, karvex::s_grain,
    karvex::s_grainPass, "#define KV_PASS grainPass\n", s_colourPassMain);
constexpr auto s_lutProgram =
    karvex::join(karvex::s_colourPassHead, karvex::s_tableLookup, karvex::s_lutPass,
                 "#define KV_PASS lutPass\n", s_colourPassMain);
constexpr auto s_overlayProgram =
    karvex::join(karvex::s_colourPassHead, karvex::s_screenTurn, karvex::s_screen,
                 karvex::s_overlayPass, "#define KV_PASS overlayPass\n", s_colourPassMain);

OrvaneRenderer::ColourPassSwitches OrvaneRenderer::colourPassesOn(KvRenderState const& state) {
    // The amount of the overlay only switches it on; it does not scale the blend.
    return {std::fabs(static_cast<double>(state.vignette_amount)) >= kVignetteMinAmount,
            state.grain_amount > 0, state.lookup_intensity > 0, state.overlay_amount > 0};
}

void OrvaneRenderer::setVignetteUniforms(Shader& program, KvRenderState const& state,
                                         const Texture& frame) {
    program.setVec4("param1", state.vignette_amount, state.vignette_feather,
                    state.vignette_highlights, state.vignette_size);
    program.setVec4("param2", kVignetteCentre, kVignetteCentre, state.vignette_roundness, 0.0f);
    program.setVec2("textureSize", static_cast<float>(frame.width),
                    static_cast<float>(frame.height));
    program.setVec4("crop", state.crop[0], state.crop[1], state.crop[2], state.crop[3]);
    program.setMatrix3x3("distortionMatrix", GLUtils::skIdentityMat3x3);
    program.setMatrix4x4("rotationMatrix", GLUtils::skIdentityMat4x4);
}

void OrvaneRenderer::setGrainUniforms(Shader& program, KvRenderState const& state,
                                      const Texture& frame, unsigned unit) {
    bindImage(state.grainTexture, unit, GL_REPEAT);
    program.setInt("grainTexture", static_cast<int>(unit));
    program.setVec2("grainTextureSize", state.grainTextureSize[0], state.grainTextureSize[1]);
    program.setVec2("textureSize", static_cast<float>(frame.width),
                    static_cast<float>(frame.height));
    program.setFloat("textureScale", kGrainTextureScale);
    program.setVec4("grainParams", state.grain_amount, state.grain_size, state.grain_roughness,
                    state.grain_highlights);
    program.setInt("globalScreenRotation", lookupRotation(state.globalScreenRotation));
}

void OrvaneRenderer::setLutUniforms(Shader& program, KvRenderState const& state, unsigned unit) {
    bindImage(state.lut_texture, unit, GL_CLAMP_TO_EDGE);
    program.setInt("lut_texture", static_cast<int>(unit));
    program.setFloat("lut_size", static_cast<float>(state.lut_texture.height));
    program.setFloat("lookup_intensity", state.lookup_intensity);
}

void OrvaneRenderer::setOverlayUniforms(Shader& program, KvRenderState const& state,
                                        unsigned unit) {
    bindImage(state.overlayTexture, unit, GL_CLAMP_TO_EDGE);
    program.setInt("overlayTexture", static_cast<int>(unit));
    program.setInt("globalScreenRotation", lookupRotation(state.globalScreenRotation));
}

void OrvaneRenderer::applyVignette(KvRenderState const* state) {
    if (!state || !colourPassesOn(*state).vignette) {
        return;
    }
    _runExactPass(karvex::VIGNETTE, [state](Shader& program, const Texture& frame) {
        setVignetteUniforms(program, *state, frame);
    });
}

void OrvaneRenderer::applyGrain(KvRenderState const* state) {
    if (!state || !colourPassesOn(*state).grain) {
        return;
    }
    _runExactPass(karvex::GRAIN, [state](Shader& program, const Texture& frame) {
        setGrainUniforms(program, *state, frame, kPassImageUnit);
    });
}

void OrvaneRenderer::applyLut(KvRenderState const* state) {
    if (!state || !colourPassesOn(*state).lut) {
        return;
    }
    _runExactPass(karvex::LUT, [state](Shader& program, const Texture&) {
        setLutUniforms(program, *state, kPassImageUnit);
    });
}

void OrvaneRenderer::applyOverlay(KvRenderState const* state) {
    if (!state || !colourPassesOn(*state).overlay) {
        return;
    }
    _runExactPass(karvex::OVERLAY, [state](Shader& program, const Texture&) {
        setOverlayUniforms(program, *state, kPassImageUnit);
    });
}

OrvaneRenderer::ProgramSources OrvaneRenderer::_colourProgramSources(karvex::ShaderNames slot) {
    switch (slot) {
    case karvex::LUT:
        return {nullptr, s_lutProgram.data()};
    case karvex::VIGNETTE:
        return {nullptr, s_vignetteProgram.data()};
    case karvex::GRAIN:
        return {nullptr, s_grainProgram.data()};
    case karvex::OVERLAY:
        return {nullptr, s_overlayProgram.data()};
    default:
        return {nullptr, nullptr};
    }
}
