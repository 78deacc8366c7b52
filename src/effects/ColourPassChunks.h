#pragma once

#include "gl/ShaderChunks.h"

// The colour passes of the effect road as chunks of GLSL, each a function from the RGB colour
// at `coord` to the pass's result, with the uniforms the pass reads. ColourPasses.cpp joins
// each into its pass's program; a program that draws several of them at once joins them in the
// chain's order (vignette, grain, lookup, overlay) after the chunks they build on, which their
// comments name.
namespace karvex {

// Every colour pass reads the frame's RGB image as `texture`, of `textureSize` pixels. Every
// program declares its samplers highp: a lookup returns at its sampler's precision, which a
// fragment program takes as lowp unless told otherwise.
inline constexpr char s_colourPassHead[] = R"SHADER(precision highp float;
precision highp sampler2D;
uniform sampler2D texture;
uniform vec2 textureSize;
varying vec4 coord;
)SHADER";

// The vignette about param2.xy, of the amount, feather, highlights and size in param1 and the
// roundness param2.z, over the frame turned by rotationMatrix and distorted by
// distortionMatrix. Builds on s_luminance, s_pixelNoise and s_vignette.
inline constexpr char s_vignettePass[] = R"SHADER(
uniform vec4 param1; // amount, feather, highlights, size
uniform vec4 param2; // centre x, centre y, roundness, reserved
uniform vec4 crop;
uniform mat3 distortionMatrix;
uniform mat4 rotationMatrix;

vec3 vignettePass(vec3 rgb) {
    vec3 w = distortionMatrix * vec3(coord.xy * 2.0 - 1.0, 1.0);
    vec4 q = vec4(w.xy / w.z, 1.0, 1.0);
    vec4 c = (q * 0.5) * rotationMatrix + 0.5;
    return vignette(rgb, c.xy, crop, textureSize, param2.xy, param1.x, param1.y, param1.z,
                    param2.z, param1.w, pixelNoise(gl_FragCoord.xyz));
}
)SHADER";

// Film grain at frame pixel scale (textureScale), the grain image looked up at the position
// turned by the screen rotation. Builds on s_luminance, s_screenTurn and s_grain.
inline constexpr char s_grainPass[] = R"SHADER(
uniform sampler2D grainTexture;
uniform vec2 grainTextureSize;
uniform vec4 grainParams; // amount, size, roughness, highlights
uniform float textureScale;

vec3 grainPass(vec3 rgb) {
    vec2 g = screenTurn(coord.xy) * textureSize / grainTextureSize;
    g = g + grainJitter(g) / grainTextureSize / textureScale / 3.0;
    return grain(rgb, texture2D(grainTexture, g), grainParams.x, grainParams.y, grainParams.z,
                 grainParams.w);
}
)SHADER";

// The table lookup mixed with the colour by lookup_intensity. Builds on s_tableLookup.
inline constexpr char s_lutPass[] = R"SHADER(
uniform float lookup_intensity;

vec3 lutPass(vec3 rgb) {
    return mix(rgb, lookup(rgb), lookup_intensity);
}
)SHADER";

// The screen blend of the overlay image, looked up at the position turned by the screen
// rotation (the grain's turn). Builds on s_screenTurn and s_screen.
inline constexpr char s_overlayPass[] = R"SHADER(
uniform sampler2D overlayTexture;

vec3 overlayPass(vec3 rgb) {
    return screen(rgb, texture2D(overlayTexture, screenTurn(coord.xy)).rgb);
}
)SHADER";

} // namespace karvex
