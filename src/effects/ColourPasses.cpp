// The colour passes of the effect chain: vignette, film grain, colour lookup and overlay. They
// give a frame of the effect road the look that the packed program gives a plain frame, read
// from the same render state.
#include "effects/OrvaneRenderer.h"

#include "gl/GLUtils.h"

#include <GLES3/gl3.h>

#include <cmath>

namespace {

// The vignette runs when the absolute amount reaches this, compared in double precision.
constexpr double kVignetteMinAmount = 0.000001;
// Jitter of the grain lookup is divided by this scale; frames are sampled at pixel scale.
constexpr float kGrainTextureScale = 1.0f;
// The vignette's centre in frame coordinates.
constexpr float kVignetteCentre = 0.5f;

bool bindExtra(Texture const& tex, int wrap) {
    return GLUtils::bind(tex, 1, GL_LINEAR, GL_LINEAR, wrap, wrap);
}

// Grain and overlay images follow the screen orientation; codes other than 1 to 3 turn them as
// code 0 does.
int lookupRotation(int rotation) {
    return rotation >= DEVICE_ORIENTATION_1 && rotation <= DEVICE_ORIENTATION_3
               ? rotation
               : DEVICE_ORIENTATION_0;
}

} // namespace

// Every program declares its samplers highp: a lookup returns at its sampler's precision,
// which a fragment program takes as lowp unless told otherwise.

// Darkens (negative amount) or lightens the frame towards its edges with a soft-light blend;
// the weight is 1 in the centre and falls to 0 outside the vignette's reach.
static const char s_vignette[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform vec4 param1; // amount, feather, highlights, size
uniform vec4 param2; // centre x, centre y, roundness, reserved
uniform vec2 textureSize;
uniform vec4 crop;
uniform mat3 distortionMatrix;
uniform mat4 rotationMatrix;
varying vec4 coord;
const vec3 kLuminance = vec3(0.298839, 0.586811, 0.11435);
void main() {
    vec4 color = texture2D(texture, coord.xy);
    vec3 result = color.rgb;
    vec3 w = distortionMatrix * vec3(coord.xy * 2.0 - 1.0, 1.0);
    vec4 q = vec4(w.xy / w.z, 1.0, 1.0);
    vec4 c = (q * 0.5) * rotationMatrix + 0.5;
    vec2 cropCoords = (c.xy - vec2(crop.x, 1.0 - crop.w - crop.y)) / crop.zw;
    float blur = min(1.0 - param1.y, 0.99);
    float opacity = -param1.x;
    float scaleSize = mix(10.0, 2.0, param1.w);
    vec2 cropSize = textureSize * crop.zw;
    vec2 sizeWeight = mix(vec2(1.0), max(vec2(1.0), cropSize.xy / cropSize.yx), param2.z);
    float mask = 1.0 - pow(dot(result, kLuminance), 2.72) * param1.z;
    vec2 dist = (cropCoords - param2.xy) * (1.0 - param1.y / 2.0);
    if (param2.z >= 0.0) {
        dist = dist + dist * (sizeWeight - 1.0);
    }
    float order = 1.0 / mix(0.5, 0.05, max(0.0, -param2.z));
    float distNorm = pow(pow(abs(dist.x), order) + pow(abs(dist.y), order), 1.0 / order);
    float noise = fract(sin(dot(gl_FragCoord.xyz, vec3(12.9898, 78.233, 151.7182))) * 43758.5453);
    float offset = 1.0 + noise / 100.0 * param1.y;
    // smoothstep(1.0, blur, x) written out: GLSL leaves reversed edges undefined.
    float t = clamp((distNorm * scaleSize * offset - 1.0) / (blur - 1.0), 0.0, 1.0);
    float weight = t * t * (3.0 - 2.0 * t);
    float b = mix(0.5, weight / 2.0, opacity);
    vec3 s = b < 0.5 ? 2.0 * result * b + result * result * (1.0 - 2.0 * b)
                     : sqrt(result) * (2.0 * b - 1.0) + 2.0 * result * (1.0 - b);
    result = s * mix(1.0, weight, opacity * mask);
    gl_FragColor = vec4(result, color.a);
}
)SHADER";

void OrvaneRenderer::applyVignette(KvRenderState const* state) {
    if (!state || std::fabs(static_cast<double>(state->vignette_amount)) < kVignetteMinAmount) {
        return;
    }
    _runPass(karvex::VIGNETTE, [state](Shader& program, const Texture& frame) {
        program.setVec4("param1", state->vignette_amount, state->vignette_feather,
                        state->vignette_highlights, state->vignette_size);
        program.setVec4("param2", kVignetteCentre, kVignetteCentre, state->vignette_roundness,
                        0.0f);
        program.setVec2("textureSize", static_cast<float>(frame.width),
                        static_cast<float>(frame.height));
        program.setVec4("crop", state->crop[0], state->crop[1], state->crop[2], state->crop[3]);
        program.setMatrix3x3("distortionMatrix", GLUtils::skIdentityMat3x3);
        program.setMatrix4x4("rotationMatrix", GLUtils::skIdentityMat4x4);
    });
}

// Film grain at frame pixel scale, blended in linear light around mid-grey; bright and dark
// pixels are spared. The grain image is looked up at the position turned by the screen
// rotation, so it keeps its orientation on the screen.
static const char s_grain[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform sampler2D grainTexture;
uniform vec2 grainTextureSize;
uniform vec2 textureSize;
uniform vec4 grainParams; // amount, size, roughness, highlights
uniform float textureScale;
uniform int globalScreenRotation;
varying vec4 coord;
const vec3 kLuminance = vec3(0.298839, 0.586811, 0.11435);
vec2 turn(vec2 p) {
    if (globalScreenRotation == 1) {
        return vec2(1.0 - p.x, 1.0 - p.y);
    } else if (globalScreenRotation == 2) {
        return vec2(p.y, 1.0 - p.x);
    } else if (globalScreenRotation == 3) {
        return p;
    }
    return vec2(1.0 - p.y, p.x);
}
void main() {
    vec4 result = texture2D(texture, coord.xy);
    vec2 g = turn(coord.xy) * textureSize / grainTextureSize;
    float n = sin(dot(g, vec2(12.9898, 78.233))) * 43758.5453;
    vec2 jitter = fract(vec2(1.3453, 1.3647) * n) * 2.0 - 1.0;
    g = g + jitter / grainTextureSize / textureScale / 3.0;
    vec4 m = texture2D(grainTexture, g);
    float sized = mix(mix(m.r, m.b, grainParams.y), mix(m.g, m.a, grainParams.y), grainParams.z);
    float l = dot(result.rgb, kLuminance);
    float highlightsMask = 1.0 - l * grainParams.w;
    float shade = 1.0 - l;
    float shadowsMask = 1.0 - shade * shade * shade * shade;
    sized = mix(0.5, sized, grainParams.x * highlightsMask * shadowsMask);
    vec3 d = result.rgb + 2.0 * sized - 1.0;
    gl_FragColor = vec4(sized < 0.5 ? max(d, 0.0) : min(d, 1.0), result.a);
}
)SHADER";

void OrvaneRenderer::applyGrain(KvRenderState const* state) {
    if (!state || !(state->grain_amount > 0)) {
        return;
    }
    _runPass(karvex::GRAIN, [state](Shader& program, const Texture& frame) {
        bindExtra(state->grainTexture, GL_REPEAT);
        program.setInt("grainTexture", 1);
        program.setVec2("grainTextureSize", state->grainTextureSize[0], state->grainTextureSize[1]);
        program.setVec2("textureSize", static_cast<float>(frame.width),
                        static_cast<float>(frame.height));
        program.setFloat("textureScale", kGrainTextureScale);
        program.setVec4("grainParams", state->grain_amount, state->grain_size,
                        state->grain_roughness, state->grain_highlights);
        program.setInt("globalScreenRotation", lookupRotation(state->globalScreenRotation));
    });
}

// The three-dimensional lookup: green picks two neighbouring tiles, which are mixed; red and
// blue are interpolated inside a tile by the linear filter, the half-texel offsets keeping the
// samples inside it.
static const char s_lut[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform sampler2D lut_texture;
uniform float lut_size;
uniform float lookup_intensity;
varying vec4 coord;
void main() {
    vec4 color = texture2D(texture, coord.xy);
    float k = lut_size - 1.0;
    float x = (color.r * k + 0.5) / lut_size;
    float y = (color.b * k + 0.5) / lut_size;
    float z = color.g * k;
    float zf = (floor(z) + x) / lut_size;
    float zc = (ceil(z) + x) / lut_size;
    vec3 c1 = texture2D(lut_texture, vec2(zf, y)).rgb;
    vec3 c2 = texture2D(lut_texture, vec2(zc, y)).rgb;
    vec3 res = mix(c1, c2, fract(z));
    res = mix(color.rgb, res, lookup_intensity);
    gl_FragColor = vec4(res, color.a);
}
)SHADER";

void OrvaneRenderer::applyLut(KvRenderState const* state) {
    if (!state || !(state->lookup_intensity > 0)) {
        return;
    }
    _runPass(karvex::LUT, [state](Shader& program, const Texture&) {
        bindExtra(state->lut_texture, GL_CLAMP_TO_EDGE);
        program.setInt("lut_texture", 1);
        program.setFloat("lut_size", static_cast<float>(state->lut_texture.height));
        program.setFloat("lookup_intensity", state->lookup_intensity);
    });
}

// Screen blend of the overlay image, looked up at the position turned by the screen rotation
// (the same turn as the grain's).
static const char s_overlay[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform sampler2D overlayTexture;
uniform int globalScreenRotation;
varying vec4 coord;
vec2 turn(vec2 p) {
    if (globalScreenRotation == 1) {
        return vec2(1.0 - p.x, 1.0 - p.y);
    } else if (globalScreenRotation == 2) {
        return vec2(p.y, 1.0 - p.x);
    } else if (globalScreenRotation == 3) {
        return p;
    }
    return vec2(1.0 - p.y, p.x);
}
void main() {
    vec4 result = texture2D(texture, coord.xy);
    vec3 o = texture2D(overlayTexture, turn(coord.xy)).rgb;
    gl_FragColor = vec4(1.0 - (1.0 - result.rgb) * (1.0 - o), result.a);
}
)SHADER";

// The amount only switches the overlay on; it does not scale the blend.
void OrvaneRenderer::applyOverlay(KvRenderState const* state) {
    if (!state || !(state->overlay_amount > 0)) {
        return;
    }
    _runPass(karvex::OVERLAY, [state](Shader& program, const Texture&) {
        bindExtra(state->overlayTexture, GL_CLAMP_TO_EDGE);
        program.setInt("overlayTexture", 1);
        program.setInt("globalScreenRotation", lookupRotation(state->globalScreenRotation));
    });
}

OrvaneRenderer::ProgramSources OrvaneRenderer::_colourProgramSources(karvex::ShaderNames slot) {
    switch (slot) {
    case karvex::LUT:
        return {nullptr, s_lut};
    case karvex::VIGNETTE:
        return {nullptr, s_vignette};
    case karvex::GRAIN:
        return {nullptr, s_grain};
    case karvex::OVERLAY:
        return {nullptr, s_overlay};
    default:
        return {nullptr, nullptr};
    }
}
