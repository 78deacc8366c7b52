#pragma once

// The GLSL both frame roads share: the formulas of the colour conversion, the table lookup, the
// vignette, the grain and the screen blend, written once and joined into each program with
// karvex::join. A chunk names the uniforms it reads only where every program that joins it
// uses the same name; everything else comes in as arguments, so each program keeps its own
// uniform names. A chunk that builds on another says so; the programs join them in that order.

namespace karvex {

// Full-range conversion with chroma centred at 0.5: the rows of the matrix to Y, U and V, and
// its inverse. Both results are clamped to [0, 1].
inline constexpr char s_colourMatrix[] = R"SHADER(
const vec3 kYFactor = vec3(0.299, 0.587, 0.114);
const vec3 kUFactor = vec3(-0.1687, -0.3313, 0.5);
const vec3 kVFactor = vec3(0.5, -0.4187, -0.0813);

vec3 yuvToRgb(float y, float u, float v) {
    float cu = u - 0.5;
    float cv = v - 0.5;
    return clamp(vec3(y + 1.370705 * cv, y - 0.698001 * cv - 0.337633 * cu, y + 1.732446 * cu),
                 0.0, 1.0);
}

vec3 rgbToYuv(vec3 c) {
    return clamp(vec3(dot(c, kYFactor), dot(c, kUFactor) + 0.5, dot(c, kVFactor) + 0.5), 0.0,
                 1.0);
}
)SHADER";

// The three-dimensional lookup in a table of n x n x n entries laid out as n tiles of n x n
// texels side by side: green picks two neighbouring tiles, which are mixed; red and blue are
// interpolated inside a tile by the linear filter, the half-texel offsets keeping the samples
// inside it.
inline constexpr char s_tableLookup[] = R"SHADER(
uniform sampler2D lut_texture;
uniform float lut_size;

vec3 lookup(vec3 c) {
    float m = lut_size - 1.0;
    float x = (c.r * m + 0.5) / lut_size;
    float y = (c.b * m + 0.5) / lut_size;
    float z = c.g * m;
    vec3 c1 = texture2D(lut_texture, vec2((floor(z) + x) / lut_size, y)).rgb;
    vec3 c2 = texture2D(lut_texture, vec2((ceil(z) + x) / lut_size, y)).rgb;
    return mix(c1, c2, fract(z));
}
)SHADER";

// The luminance weights of the vignette's and the grain's masks.
inline constexpr char s_luminance[] = R"SHADER(
const vec3 kLuminance = vec3(0.298839, 0.586811, 0.11435);
)SHADER";

// A value in [0, 1) that changes from pixel to pixel without a pattern.
inline constexpr char s_pixelNoise[] = R"SHADER(
float pixelNoise(vec3 p) {
    return fract(sin(dot(p, vec3(12.9898, 78.233, 151.7182))) * 43758.5453);
}
)SHADER";

// Grain and overlay images keep their orientation on the screen: a frame position turned by the
// orientation code (0 to 3; other codes leave it as it is).
inline constexpr char s_screenTurn[] = R"SHADER(
uniform int globalScreenRotation;

vec2 screenTurn(vec2 p) {
    if (globalScreenRotation == 0) {
        return vec2(1.0 - p.y, p.x);
    } else if (globalScreenRotation == 1) {
        return vec2(1.0 - p.x, 1.0 - p.y);
    } else if (globalScreenRotation == 2) {
        return vec2(p.y, 1.0 - p.x);
    }
    return p;
}
)SHADER";

// Darkens (negative amount) or lightens `rgb` towards the edges of the crop window `window`
// (x, y, width, height in frame coordinates) with a soft light blend; the weight is 1 in the
// centre and falls to 0 outside the vignette's reach. `turned` is the pixel's place in the
// frame after the vignette's rotation, `frameSize` the frame's size in pixels, `centre` the
// centre in window coordinates, `extent` the reach from 0 (small) to 1 (large), `noise` (0 to
// 1) dithers the edge. vignetteRamp is the part that depends on the place alone (0 in the
// centre, 1 outside the reach), vignetteBlend the part that depends on the colour. Builds on
// s_luminance.
inline constexpr char s_vignette[] = R"SHADER(
float vignetteRamp(vec2 turned, vec4 window, vec2 frameSize, vec2 centre, float feather,
                   float roundness, float extent, float noise) {
    vec2 cropCoords = (turned - vec2(window.x, 1.0 - window.w - window.y)) / window.zw;
    float blur = min(1.0 - feather, 0.99);
    float scaleSize = mix(10.0, 2.0, extent);
    vec2 cropSize = frameSize * window.zw;
    vec2 sizeWeight = mix(vec2(1.0), max(vec2(1.0), cropSize / cropSize.yx), roundness);
    vec2 dist = (cropCoords - centre) * (1.0 - feather / 2.0);
    if (roundness >= 0.0) {
        dist = dist + dist * (sizeWeight - 1.0);
    }
    float order = 1.0 / mix(0.5, 0.05, max(0.0, -roundness));
    float distNorm = pow(pow(abs(dist.x), order) + pow(abs(dist.y), order), 1.0 / order);
    float dither = 1.0 + noise / 100.0 * feather;
    // The ramp of smoothstep(1.0, blur, x) written out: GLSL leaves reversed edges undefined.
    return clamp((distNorm * scaleSize * dither - 1.0) / (blur - 1.0), 0.0, 1.0);
}

vec3 vignetteBlend(vec3 rgb, float ramp, float amount, float highlights) {
    float opacity = -amount;
    float mask = 1.0 - pow(dot(rgb, kLuminance), 2.72) * highlights;
    float weight = ramp * ramp * (3.0 - 2.0 * ramp);
    float b = mix(0.5, weight / 2.0, opacity);
    vec3 s = b < 0.5 ? 2.0 * rgb * b + rgb * rgb * (1.0 - 2.0 * b)
                     : sqrt(rgb) * (2.0 * b - 1.0) + 2.0 * rgb * (1.0 - b);
    return s * mix(1.0, weight, opacity * mask);
}

vec3 vignette(vec3 rgb, vec2 turned, vec4 window, vec2 frameSize, vec2 centre, float amount,
              float feather, float highlights, float roundness, float extent, float noise) {
    return vignetteBlend(
        rgb, vignetteRamp(turned, window, frameSize, centre, feather, roundness, extent, noise),
        amount, highlights);
}
)SHADER";

// Film grain blended in linear light around mid-grey, bright and dark pixels spared: `g` holds
// the grain image's four channels at the pixel, mixed from red/green (grainSize 0) to
// blue/alpha (grainSize 1) and between the two results by the roughness. grainJitter moves a grain
// coordinate by up to one unit in each direction, differently at every coordinate. Builds on
// s_luminance.
inline constexpr char s_grain[] = R"SHADER(
vec2 grainJitter(vec2 t) {
    float h = sin(dot(t, vec2(12.9898, 78.233))) * 43758.5453;
    return fract(vec2(1.3453, 1.3647) * h) * 2.0 - 1.0;
}

// The grain value of the grain image's texel `g`, before the brightness masks.
float grainValue(vec4 g, float grainSize, float roughness) {
    return mix(mix(g.r, g.b, grainSize), mix(g.g, g.a, grainSize), roughness);
}

// The grain value `s` over `rgb`, masked by the brightness.
vec3 grainMasked(vec3 rgb, float s, float amount, float highlights) {
    float l = dot(rgb, kLuminance);
    float highlightsMask = 1.0 - l * highlights;
    // A lightening vignette can take l above 1: the power is written out, as pow leaves a
    // negative base undefined.
    float shade = 1.0 - l;
    float shadowsMask = 1.0 - shade * shade * shade * shade;
    s = mix(0.5, s, amount * highlightsMask * shadowsMask);
    return s < 0.5 ? max(rgb + 2.0 * s - 1.0, 0.0) : min(rgb + 2.0 * (s - 0.5), 1.0);
}

vec3 grain(vec3 rgb, vec4 g, float amount, float grainSize, float roughness, float highlights) {
    return grainMasked(rgb, grainValue(g, grainSize, roughness), amount, highlights);
}
)SHADER";

// The screen blend of `b` over `a`.
inline constexpr char s_screen[] = R"SHADER(
vec3 screen(vec3 a, vec3 b) {
    return 1.0 - (1.0 - a) * (1.0 - b);
}
)SHADER";

} // namespace karvex
