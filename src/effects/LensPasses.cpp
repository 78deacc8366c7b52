// The lens passes of the effect chain: bloom, which works in a smaller ring of its own and
// merges its glow back into the frame, and chromatic aberration.
#include "effects/OrvaneRenderer.h"

#include "gl/GLUtils.h"
#include "gl/ShaderChunks.h"
#include "gl/ShaderSource.h"

#include <GLES3/gl3.h>

namespace {

// The bloom ring is this fraction of the frame size in each direction.
constexpr float kBloomScale = 0.7f;
constexpr unsigned kBloomChannels = 4;
constexpr int kBloomAlignment = 4;
// Blur taps reach this far along the pass's direction, in texture coordinates.
constexpr float kBlurSpread = 0.3f;
constexpr float kBloomOn = 1.0f;

bool bindLinear(Texture const& tex, unsigned unit) {
    return GLUtils::bind(tex, unit, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

// Truncated single-precision product; a frame edge of one pixel still gets a texel, so that
// the bloom targets are never empty.
unsigned bloomEdge(int frameEdge) {
    const unsigned edge = static_cast<unsigned>(kBloomScale * static_cast<float>(frameEdge));
    return edge > 0 ? edge : 1;
}

} // namespace

// Every program declares its samplers highp: a lookup returns at its sampler's precision,
// which a fragment program takes as lowp unless told otherwise.

// Keeps the pixels brighter than the threshold (Rec. 709 luminance) and blacks out the rest.
static const char s_bloomThreshold[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform float threshold;
varying vec4 coord;
const vec3 kLuminance = vec3(0.2126, 0.7152, 0.0722);
void main() {
    vec4 color = texture2D(texture, coord.xy);
    if (dot(color.rgb, kLuminance) > threshold) {
        gl_FragColor = vec4(color.rgb, 1.0);
    } else {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    }
}
)SHADER";

// 17 taps along `delta`, jittered per pixel, one fetch each for colour and alpha, each weighted
// before it is added. The sum is kept in high precision: in low precision each of the 17
// additions may round to 1/256, which adds up to 8 code values.
static const char s_blur[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform vec2 delta;
varying vec4 coord;
const int kTaps = 17;
const float kRadius = 8.0;
void main() {
    float jitter =
        fract(sin(dot(gl_FragCoord.xyz, vec3(12.9898, 78.233, 151.7182))) * 43758.5453) - 0.5;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < kTaps; ++i) {
        float s = (float(i) - kRadius + jitter) / kRadius;
        sum += texture2D(texture, coord.xy + delta * s) / float(kTaps);
    }
    gl_FragColor = sum;
}
)SHADER";

// Screen blend of the blurred bright pass over the frame; the frame becomes opaque.
constexpr char s_bloomCombineHead[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform sampler2D blurTex;
uniform float turnOn;
varying vec4 coord;
)SHADER";

constexpr char s_bloomCombineMain[] = R"SHADER(
void main() {
    vec3 s = texture2D(texture, coord.xy).rgb;
    vec3 b = texture2D(blurTex, coord.xy).rgb;
    if (turnOn > 0.0) {
        s = screen(s, b);
    }
    gl_FragColor = vec4(clamp(s, 0.0, 1.0), 1.0);
}
)SHADER";

constexpr auto s_bloomCombine =
    karvex::join(s_bloomCombineHead, karvex::s_screen, s_bloomCombineMain);

std::shared_ptr<CycleTextures> OrvaneRenderer::getBlurCycleTextures() {
    const unsigned bw = bloomEdge(width);
    const unsigned bh = bloomEdge(height);
    if (blurRing && blurRingTextures[0].id != 0 && blurRingTextures[1].id != 0 &&
        blurRing->current().width == bw && blurRing->current().height == bh) {
        return blurRing;
    }
    blurRing.reset();
    for (Texture& texture : blurRingTextures) {
        GLUtils::deleteTexture(texture);
        GLUtils::createTexture(texture, bw, bh, kBloomChannels, nullptr, kBloomAlignment);
    }
    blurRing = std::make_shared<CycleTextures>(
        std::initializer_list<Texture>{blurRingTextures[0], blurRingTextures[1]});
    return blurRing;
}

// Four draws: the bright pass downscaled into the bloom ring, a horizontal and a vertical
// blur inside it, and the screen blend of the glow over the frame into the frame ring. Each
// writes its whole target.
void OrvaneRenderer::renderBloom(float threshold) {
    if (!(threshold > 0) || stage != FrameStage::Loaded) {
        return;
    }
    const std::shared_ptr<Shader> bright = getShader(karvex::BLOOM_THRESHOLD);
    const std::shared_ptr<Shader> blur = getShader(karvex::BLUR);
    const std::shared_ptr<Shader> combine = getShader(karvex::BLOOM_COMBINE);
    if (!bright || !blur || !combine) {
        return;
    }
    const std::shared_ptr<CycleTextures> frameRing = getCycleTextures();
    const std::shared_ptr<CycleTextures> bloomRing = getBlurCycleTextures();
    CycleTextures& frame = *frameRing;
    CycleTextures& bloom = *bloomRing;

    selectTextureToOverwrite(bloom.current());
    bright->useShader();
    bindLinear(frame.current(), 0);
    bright->setInt("texture", 0);
    bright->setFloat("threshold", threshold);
    bright->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);

    ++bloom;
    selectTextureToOverwrite(bloom.current());
    ++bloom;
    blur->useShader();
    bindLinear(bloom.current(), 0);
    blur->setInt("texture", 0);
    blur->setVec2("delta", kBlurSpread, 0.0f);
    blur->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);

    selectTextureToOverwrite(bloom.current());
    ++bloom;
    bindLinear(bloom.current(), 0);
    blur->setInt("texture", 0);
    blur->setVec2("delta", 0.0f, kBlurSpread);
    blur->render(Shader::skUniformMVP, GLUtils::skIdentityMat4x4);
    ++bloom;

    ++frame;
    selectTextureToOverwrite(frame.current());
    ++frame;
    _runExactPass(karvex::BLOOM_COMBINE, [&bloom](Shader& program, const Texture&) {
        bindLinear(bloom.current(), 1);
        program.setInt("blurTex", 1);
        program.setFloat("turnOn", kBloomOn);
    });
}

// Each channel is sampled at its own scaling about fringing_center: red spread outwards, blue
// drawn inwards, green in place. The strength is evaluated at the quad's corners and the
// coordinates are interpolated between them, so the fragment program only samples.
static const char s_fringingVertex[] = R"SHADER(uniform mat4 u_ModelViewProjectionMatrix;
uniform float fringing;
uniform vec2 fringing_center;
uniform float fringing_radius;
uniform float fringing_radius_inner;
attribute vec4 a_Vertex;
attribute vec4 a_TexCoord;
attribute vec4 a_Distortion;
attribute vec4 a_Delta;
varying vec4 coord;
varying vec2 fringingCoord[3];
const vec2 kCentre = vec2(0.5, 0.5);
const float kSpread = 0.05;
void main() {
    coord = a_TexCoord;
    vec2 c = coord.xy;
    vec2 m = c - kCentre;
    float d = distance(c, fringing_center);
    float f = smoothstep(fringing_radius_inner, fringing_radius, d) * fringing;
    vec3 scale = vec3(1.0 + kSpread * f, 1.0, 1.0 - kSpread * f);
    vec2 o = fringing_center - kCentre;
    vec2 u = m - o;
    fringingCoord[0] = scale.x * u + o + kCentre;
    fringingCoord[1] = scale.y * u + o + kCentre;
    fringingCoord[2] = scale.z * u + o + kCentre;
    gl_Position = u_ModelViewProjectionMatrix * a_Vertex;
}
)SHADER";

static const char s_fringing[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
varying vec4 coord;
varying vec2 fringingCoord[3];
void main() {
    vec4 c0 = texture2D(texture, fringingCoord[0]);
    vec4 c1 = texture2D(texture, fringingCoord[1]);
    vec4 c2 = texture2D(texture, fringingCoord[2]);
    gl_FragColor = vec4(c0.r, c1.g, c2.b, (c0.a + c1.a + c2.a) / 3.0);
}
)SHADER";

void OrvaneRenderer::applyCA(KvRenderState const* state) {
    if (!state || !(state->fringing > 0)) {
        return;
    }
    _runPass(karvex::FRINGING, [state](Shader& program, const Texture&) {
        program.setFloat("fringing", state->fringing);
        program.setVec2("fringing_center", state->fringing_center[0], state->fringing_center[1]);
        program.setFloat("fringing_radius", state->fringing_radius);
        program.setFloat("fringing_radius_inner", state->fringing_radius_inner);
    });
}

OrvaneRenderer::ProgramSources OrvaneRenderer::_lensProgramSources(karvex::ShaderNames slot) {
    switch (slot) {
    case karvex::BLOOM_THRESHOLD:
        return {nullptr, s_bloomThreshold};
    case karvex::BLOOM_COMBINE:
        return {nullptr, s_bloomCombine.data()};
    case karvex::BLUR:
        return {nullptr, s_blur};
    case karvex::FRINGING:
        return {s_fringingVertex, s_fringing};
    default:
        return {nullptr, nullptr};
    }
}
