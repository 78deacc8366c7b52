/*
 * Draws a caller's texture into a caller's framebuffer, either in one draw whose fragment program
 * is assembled for the colour passes in use, or by feeding the effect renderer and drawing its
 * result. A frame goes through accepts first; draw and its helpers rely on the checks made there
 * and do not repeat them. Both ways share drawInput and one table of programs, indexed by pass
 * combination and input kind, which prepare fills ahead and program completes on demand.
 */
#include "engine/TextureRoad.h"

#include "base/Log.h"
#include "effects/ColourPassChunks.h"
#include "effects/OrvaneRenderer.h"
#include "gl/GLUtils.h"
#include "gl/ShaderChunks.h"
#include "gl/ShaderSource.h"

#include <GLES3/gl3.h>

// After the core header, whose definitions it builds on.
#include <GLES2/gl2ext.h>

#include <cstring>
#include <string>

namespace {

// The passes' own images, on the units after the input's.
constexpr unsigned kInputUnit = 0;
constexpr unsigned kGrainUnit = 1;
constexpr unsigned kLutUnit = 2;
constexpr unsigned kOverlayUnit = 3;

// The bits of a combination of colour passes.
constexpr unsigned kVignetteBit = 1;
constexpr unsigned kGrainBit = 2;
constexpr unsigned kLutBit = 4;
// The highest bit: all four passes on give 1 | 2 | 4 | 8 = 15, the last value below kCombinations
// in the header. A fifth pass would need that constant doubled to 32.
constexpr unsigned kOverlayBit = 8;

constexpr char s_externalExtension[] = "GL_OES_EGL_image_external";

// The input sampled at the transformed coordinates; every later value comes from the passes the
// program was built for, in the chain's order.
constexpr char s_inputHead2D[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D inputTexture;
)SHADER";

// An external image's sampler converts the camera's YUV to RGB itself.
constexpr char s_inputHeadExternal[] = R"SHADER(#extension GL_OES_EGL_image_external : require
precision highp float;
precision highp sampler2D;
uniform highp samplerExternalOES inputTexture;
)SHADER";

// inputCoord has gone through textureMatrix and is what main samples the input with; coord is the
// quad's own coordinate, untouched by the caller's matrix.
constexpr char s_inputCommon[] = R"SHADER(
uniform vec2 textureSize;
varying vec4 coord;
varying vec2 inputCoord;
)SHADER";

// The default vertex program's quad, with the input's coordinates transformed per corner: the
// transform is affine, so their interpolation is the transform of the interpolated position.
constexpr char s_inputVertex[] = R"SHADER(
uniform mat4 u_ModelViewProjectionMatrix;
uniform mat4 textureMatrix;
attribute vec4 a_Vertex;
attribute vec4 a_TexCoord;
varying vec4 coord;
varying vec2 inputCoord;
void main() {
    coord = a_TexCoord;
    inputCoord = (textureMatrix * vec4(a_TexCoord.xy, 0.0, 1.0)).xy;
    gl_Position = u_ModelViewProjectionMatrix * a_Vertex;
}
)SHADER";

// Each pass takes the colour the one before it returned, so the order of the blocks is part of the
// look. With no switch defined the sample passes through unchanged, which the effect way uses both
// to bring the input in and to draw the result. Alpha is the input's in every combination.
constexpr char s_inputMain[] = R"SHADER(
void main() {
    vec4 color = texture2D(inputTexture, inputCoord);
    vec3 rgb = color.rgb;
#ifdef KV_VIGNETTE
    rgb = vignettePass(rgb);
#endif
#ifdef KV_GRAIN
    rgb = grainPass(rgb);
#endif
#ifdef KV_LUT
    rgb = lutPass(rgb);
#endif
#ifdef KV_OVERLAY
    rgb = overlayPass(rgb);
#endif
    gl_FragColor = vec4(rgb, color.a);
}
)SHADER";

// The chunks of every colour pass, in the order they build on each other.
constexpr auto s_passChunks =
    karvex::join(karvex::s_luminance, karvex::s_pixelNoise, karvex::s_vignette,
                 karvex::s_vignettePass, karvex::s_screenTurn, karvex::s_grain, karvex::s_grainPass,
                 karvex::s_tableLookup, karvex::s_lutPass, karvex::s_screen, karvex::s_overlayPass);

// Puts the source together as switches, head, common declarations, pass chunks, main. The external
// head opens with an #extension directive, which GLSL wants before any ordinary code; the switches
// may precede it because they are preprocessor lines too. Combination 5 with external input starts
// with KV_VIGNETTE and KV_LUT, then the external head.
std::string inputProgramSource(unsigned combination, bool external) {
    std::string source;
    const struct {
        unsigned bit;
        const char* define;
    } switches[] = {{kVignetteBit, "#define KV_VIGNETTE\n"},
                    {kGrainBit, "#define KV_GRAIN\n"},
                    {kLutBit, "#define KV_LUT\n"},
                    {kOverlayBit, "#define KV_OVERLAY\n"}};
    for (const auto& s : switches) {
        if (combination & s.bit) {
            source += s.define;
        }
    }
    source += external ? s_inputHeadExternal : s_inputHead2D;
    source += s_inputCommon;
    // The chunks go in whole for every combination; the switches decide which passes main calls.
    source += s_passChunks.data();
    source += s_inputMain;
    return source;
}

// Looks for the name as a whole word in the space-separated list. A plain substring search would
// also accept a longer name that begins with it, such as GL_OES_EGL_image_external_essl3: there
// the character after the match is '_', so the search goes on one character later.
bool offersExtension(const char* name) {
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        // The start of the list is tested first, because at[-1] would otherwise read before the
        // string.
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

const char* targetName(unsigned target) {
    return target == GL_TEXTURE_EXTERNAL_OES ? "GL_TEXTURE_EXTERNAL_OES" : "GL_TEXTURE_2D";
}

// The caller's input bound for sampling: linear and clamped on unit 0. On the way out the
// texture gets its own filters and wrap modes back, and the unit its external binding (the
// state guard gives back the 2D bindings).
class InputBinding {
public:
    // Each value is saved just before it is replaced, and the external binding before the new
    // bind. The destructor writes to whatever is bound on this unit, so the input has to stay
    // bound there until the object goes.
    explicit InputBinding(const TextureFrame& frame) : target(frame.target) {
        glActiveTexture(GL_TEXTURE0 + kInputUnit);
        if (target == GL_TEXTURE_EXTERNAL_OES) {
            glGetIntegerv(GL_TEXTURE_BINDING_EXTERNAL_OES, &previous);
        }
        glBindTexture(target, frame.texture);
        for (int i = 0; i < kParameters; ++i) {
            glGetTexParameteriv(target, skNames[i], &saved[i]);
            glTexParameteri(target, skNames[i], skValues[i]);
        }
    }
    // The unit is selected again in case the draw left another one active. The parameters go back
    // before the old external binding does, since glTexParameteri acts on the bound texture.
    ~InputBinding() {
        glActiveTexture(GL_TEXTURE0 + kInputUnit);
        for (int i = 0; i < kParameters; ++i) {
            glTexParameteri(target, skNames[i], saved[i]);
        }
        if (target == GL_TEXTURE_EXTERNAL_OES) {
            glBindTexture(target, static_cast<GLuint>(previous));
        }
    }
    InputBinding(const InputBinding&) = delete;
    InputBinding& operator=(const InputBinding&) = delete;

private:
    static constexpr int kParameters = 4;
    static constexpr GLenum skNames[kParameters] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                                                    GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T};
    // Matches skNames entry by entry. GL's default minifying filter needs mipmaps, without which a
    // texture with only level 0 is incomplete and samples as black; linear filtering avoids that,
    // and external images take no mipmap filter or repeat at all.
    static constexpr GLint skValues[kParameters] = {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                                    GL_CLAMP_TO_EDGE};
    GLenum target;
    GLint previous = 0;
    GLint saved[kParameters] = {};
};

} // namespace

TextureRoad::TextureRoad() : externalOffered(offersExtension(s_externalExtension)) {
    glGenFramebuffers(1, &probe);
}

// In another context the same number may name someone else's framebuffer, so it is deleted only
// where it was made.
TextureRoad::~TextureRoad() {
    if (context.isCurrent()) {
        glDeleteFramebuffers(1, &probe);
    }
}

unsigned TextureRoad::combinationOf(const KvRenderState& state) {
    const OrvaneRenderer::ColourPassSwitches on = OrvaneRenderer::colourPassesOn(state);
    return (on.vignette ? kVignetteBit : 0) | (on.grain ? kGrainBit : 0) | (on.lut ? kLutBit : 0) |
           (on.overlay ? kOverlayBit : 0);
}

// Both input kinds are built because the kind is known only once a frame arrives. A combination
// not prepared here is built by program during its first draw.
void TextureRoad::prepare(const KvRenderState& state) {
    const unsigned combination = combinationOf(state);
    program(combination, false);
    if (externalOffered) {
        program(combination, true);
    }
}

// The two input kinds of a combination lie side by side: LUT alone with external input is 4 * 2 +
// 1 = 9, and the highest index, 15 * 2 + 1 = 31, is the last of the 32 slots. The road keeps
// ownership of the returned program.
Shader* TextureRoad::program(unsigned combination, bool external) {
    Program& p = programs[combination * 2 + (external ? 1 : 0)];
    if (!p.tried) {
        // Set before the build, so a failure is remembered as well: later calls get null from this
        // slot without compiling again for every frame.
        p.tried = true;
        p.shader = Shader::Make(s_inputVertex, inputProgramSource(combination, external).c_str());
        if (!p.shader) {
            KLOGE("applyFilterToTexture(): the program of passes 0x%x for %s input could not be "
                  "built",
                  combination, external ? "external" : "2D");
        }
    }
    return p.shader.get();
}

bool TextureRoad::accepts(const TextureFrame& frame, int largestTexture) {
    if (frame.target != GL_TEXTURE_2D && frame.target != GL_TEXTURE_EXTERNAL_OES) {
        KLOGE("applyFilterToTexture(): the target 0x%x is neither GL_TEXTURE_2D nor "
              "GL_TEXTURE_EXTERNAL_OES; nothing is drawn",
              frame.target);
        return false;
    }
    // Has to come before the queries and binds below, which use the external target and are
    // invalid in a context without the extension.
    if (frame.target == GL_TEXTURE_EXTERNAL_OES && !externalOffered) {
        KLOGE("applyFilterToTexture(): the context does not offer %s, so it has no "
              "GL_TEXTURE_EXTERNAL_OES input; nothing is drawn",
              s_externalExtension);
        return false;
    }
    if (frame.width <= 0 || frame.height <= 0) {
        KLOGE("applyFilterToTexture(): a size of %d x %d has no pixels; nothing is drawn",
              frame.width, frame.height);
        return false;
    }
    if (largestTexture > 0 && (frame.width > largestTexture || frame.height > largestTexture)) {
        KLOGE("applyFilterToTexture(): a size of %d x %d exceeds the largest texture, %d; nothing "
              "is drawn",
              frame.width, frame.height, largestTexture);
        return false;
    }
    // glIsTexture is also false for a name that was generated but never bound, as it has no type
    // yet.
    if (frame.texture == 0 || !glIsTexture(frame.texture)) {
        KLOGE("applyFilterToTexture(): %u is not a texture; nothing is drawn", frame.texture);
        return false;
    }
    glActiveTexture(GL_TEXTURE0 + kInputUnit);
    GLint previous = 0;
    glGetIntegerv(frame.target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D
                                                : GL_TEXTURE_BINDING_EXTERNAL_OES,
                  &previous);
    // A texture's first bind fixes its target, and binding it to another one raises
    // GL_INVALID_OPERATION. That error is how a 2D name passed as external, or the reverse, is
    // found.
    glBindTexture(frame.target, frame.texture);
    const bool ofTarget = glGetError() == GL_NO_ERROR;
    // Put back before the result is looked at, so that both outcomes leave the unit's binding as
    // it was.
    glBindTexture(frame.target, static_cast<GLuint>(previous));
    if (!ofTarget) {
        KLOGE("applyFilterToTexture(): the texture %u is not a %s texture; nothing is drawn",
              frame.texture, targetName(frame.target));
        return false;
    }
    // An external image has no level to attach; a 2D texture shows its storage as an
    // attachment.
    if (frame.target == GL_TEXTURE_2D) {
        glBindFramebuffer(GL_FRAMEBUFFER, probe);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.texture,
                               0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // Detached before the status is judged, so the probe holds no reference to the caller's
        // texture on either path; an attached texture would keep its storage even after the caller
        // deleted it.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            KLOGE("applyFilterToTexture(): the texture %u has no storage of a colour format "
                  "(framebuffer status 0x%x); nothing is drawn",
                  frame.texture, status);
            return false;
        }
    }
    // 0 is let through as the default framebuffer, for which glIsFramebuffer returns false.
    if (frame.framebuffer != 0 && !glIsFramebuffer(frame.framebuffer)) {
        KLOGE("applyFilterToTexture(): %u is not a framebuffer; nothing is drawn",
              frame.framebuffer);
        return false;
    }
    // Follows the storage check because that one binds the probe; done earlier, the output would
    // not be the framebuffer left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        KLOGE("applyFilterToTexture(): the framebuffer %u is not complete (status 0x%x); nothing "
              "is drawn",
              frame.framebuffer, status);
        return false;
    }
    return true;
}

// The viewport is not part of a framebuffer's state, so it is set together with the binding.
void TextureRoad::bindOutput(const TextureFrame& frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, frame.framebuffer);
    glViewport(0, 0, frame.width, frame.height);
}

bool TextureRoad::draw(KvRenderState& state, OrvaneRenderer* effects, const TextureFrame& frame) {
    if (!effects) {
        bindOutput(frame);
        return drawInput(state, combinationOf(state), frame);
    }
    // One reference captured: the function holds it without an allocation.
    struct Import {
        TextureRoad& road;
        const KvRenderState& state;
        const TextureFrame& frame;
        // Tells a failed input draw from a failure after it when renderImage returns no texture.
        bool drawn;
    } import{*this, state, frame, false};
    // The callback draws the input with combination 0, so no colour pass of this road touches it
    // on the way in. The output framebuffer is not bound here: drawInput draws into the target
    // current when the callback runs. The casts rely on accepts having refused sizes of zero or
    // less.
    const Texture result = effects->renderImage(&state, static_cast<unsigned>(frame.width),
                                                static_cast<unsigned>(frame.height), [&import]() {
                                                    import.drawn = import.road.drawInput(
                                                        import.state, 0, import.frame);
                                                    return import.drawn;
                                                });
    if (result.id == 0) {
        // If the input was not drawn, this line would give the wrong reason; a program that could
        // not be built has been logged by program.
        if (import.drawn) {
            KLOGE("applyFilterToTexture(): the effect renderer could not hold a frame of %d x %d; "
                  "nothing is drawn",
                  frame.width, frame.height);
        }
        return false;
    }
    return drawResult(result, frame);
}

// Draws into whatever framebuffer and viewport are current, which lets the direct way and the
// effect renderer's callback share it.
bool TextureRoad::drawInput(const KvRenderState& state, unsigned combination,
                            const TextureFrame& frame) {
    Shader* shader = program(combination, frame.target == GL_TEXTURE_EXTERNAL_OES);
    if (!shader || !shader->useShader()) {
        return false;
    }
    const Texture frameSize{static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height),
                            0};
    // Uniforms are set only for the passes this program was built to call. The grain, LUT and
    // overlay setters get units 1 to 3, leaving unit 0 to the input.
    if (combination & kVignetteBit) {
        OrvaneRenderer::setVignetteUniforms(*shader, state, frameSize);
    }
    if (combination & kGrainBit) {
        OrvaneRenderer::setGrainUniforms(*shader, state, frameSize, kGrainUnit);
    }
    if (combination & kLutBit) {
        OrvaneRenderer::setLutUniforms(*shader, state, kLutUnit);
    }
    if (combination & kOverlayBit) {
        OrvaneRenderer::setOverlayUniforms(*shader, state, kOverlayUnit);
    }
    shader->setVec2("textureSize", static_cast<float>(frame.width),
                    static_cast<float>(frame.height));
    shader->setMatrix4x4("textureMatrix", frame.matrix ? frame.matrix : GLUtils::skIdentityMat4x4);
    shader->setInt("inputTexture", static_cast<int>(kInputUnit));
    // Bound last, after the setters that are given texture units, and after the early return, so a
    // missing program leaves the caller's texture untouched. It lives until render has returned,
    // so the draw samples with these filters and the caller's come back afterwards.
    const InputBinding input(frame);
    return shader->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
}

// Reuses the 2D program without passes. The matrix is the identity because the caller's transform
// was applied when the input was drawn; using it again would transform the picture twice.
// textureSize is left alone, as main does not read it with no pass switched on.
bool TextureRoad::drawResult(const Texture& result, const TextureFrame& frame) {
    Shader* shader = program(0, false);
    if (!shader || !shader->useShader()) {
        return false;
    }
    // Needed even though accepts bound the output, since the effect renderer has drawn into its
    // own textures since then.
    bindOutput(frame);
    GLUtils::bind(result, kInputUnit, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    shader->setInt("inputTexture", static_cast<int>(kInputUnit));
    shader->setMatrix4x4("textureMatrix", GLUtils::skIdentityMat4x4);
    return shader->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
}
