#include "packed/PackedLutShader.h"

#include "gl/ShaderChunks.h"
#include "gl/ShaderSource.h"

#include <algorithm>
#include <cmath>

namespace {

using karvex::join;

// Shared by every program: the packed layout (four buffer bytes per texel; Y rows first, then
// interleaved chroma rows from `offset` on) and the crop test; the table lookup follows it in
// every program. Samplers are highp: a lookup returns at its sampler's precision, lowp unless
// told otherwise.
constexpr char s_packedHead[] = R"SHADER(
precision highp float;
precision highp sampler2D;
varying vec4 coord;
uniform vec2 size;
uniform float offset;
uniform float lookup_intensity;
uniform float yuv_type;
uniform sampler2D yuv_texture;
uniform vec4 crop;
uniform float needCrop;

float inside(vec2 v, vec2 lo, vec2 hi) {
    vec2 s = step(lo, v) * (1.0 - step(hi, v));
    return s.x * s.y;
}

// Sample locations lie on a grid of whole bytes and rows, and the window's far edges fall
// exactly on grid points; pulling those edges in by half a step keeps single-precision
// rounding from deciding which side an edge sample falls on.
bool outsideCrop(vec2 loc) {
    vec2 halfStep = vec2(0.5 / (4.0 * size.x), 0.5 / offset);
    return needCrop != 0.0 &&
           inside(loc, vec2(crop.x, 1.0 - (crop.y + crop.w)),
                  vec2(crop.x + crop.z, 1.0 - crop.y) - halfStep) == 0.0;
}

// Where sample k of the fragment's texel lies in the frame.
vec2 sampleLoc(float k, float locY) {
    return vec2(coord.x + k / (4.0 * size.x), locY);
}
)SHADER";

// The general main: one program for every row, the row kind decided per fragment. The grain of
// every sample is looked up before that decision (see grainAt).
constexpr char s_packedMain[] = R"SHADER(
vec4 grainAt(float k, float locY);
vec3 L(float Y, float c1, float c2, float k, float locY, vec4 g);

void main() {
    vec2 pos = floor(size * coord.xy);
    vec4 t = texture2D(yuv_texture, coord.xy);
    bool lumaRow = pos.y < offset;
    float locY = lumaRow ? pos.y / offset : (pos.y - offset) * 2.0 / offset;
    vec4 g0 = grainAt(0.0, locY);
    vec4 g1 = grainAt(1.0, locY);
    vec4 g2 = grainAt(2.0, locY);
    vec4 g3 = grainAt(3.0, locY);
    if (lumaRow) {
        vec4 c = texture2D(yuv_texture, vec2((pos.x + 0.5) / size.x,
                                             (offset + floor(pos.y / 2.0) + 0.5) / size.y));
        gl_FragColor = vec4(L(t.r, c.r, c.g, 0.0, locY, g0).x, L(t.g, c.r, c.g, 1.0, locY, g1).x,
                            L(t.b, c.b, c.a, 2.0, locY, g2).x, L(t.a, c.b, c.a, 3.0, locY, g3).x);
    } else {
        // Linear filtering halfway between Y rows 2j and 2j+1 averages them.
        vec4 y = texture2D(yuv_texture, vec2((pos.x + 0.5) / size.x,
                                             ((pos.y - offset) * 2.0 + 1.0) / size.y));
        vec3 first = L((y.r + y.g) / 2.0, t.r, t.g, 0.0, locY, g0);
        vec3 second = L((y.b + y.a) / 2.0, t.b, t.a, 2.0, locY, g2);
        gl_FragColor = vec4(first.y, first.z, second.y, second.z);
    }
}
)SHADER";

// The passes of the RGB programs over the shared chunks of the colour matrix, the luminance,
// the noise, the screen turn, the vignette, the grain and the screen blend.
constexpr char s_rgbaPasses[] = R"SHADER(
uniform float vignette_amount;
uniform float vignette_feather;
uniform float vignette_highlights;
uniform float vignette_exposure;
uniform float vignette_roundness;
uniform float vignette_size;
uniform vec2 imgSize;
uniform mat4 rotationMatrix;
uniform float grain_amount;
uniform float grain_size;
uniform float grain_highlights;
uniform float grain_roughness;
uniform vec2 textureSize;
uniform vec2 grainTextureSize;
uniform sampler2D grainTexture;
uniform float overlay_amount;
uniform sampler2D overlayTexture;
uniform int isAdjustHeight;

// Folded rows put two buffer rows side by side; this maps x back onto one row.
float unfoldX(float x) {
    return x < 0.5 ? x / 0.5 : (x - 0.5) / 0.5;
}

// The vignette's ramp at a frame location: it depends on the place, the geometry, the
// orientation and the vignette's shape alone.
float vignetteRampAt(vec2 loc) {
    vec2 v = loc * 2.0 - 1.0;
    vec2 realSize = textureSize;
    if (isAdjustHeight == 1) {
        v = vec2(unfoldX(loc.x), loc.y) * 2.0 - 1.0;
        realSize = vec2(textureSize.x / 2.0, textureSize.y * 2.0);
    }
    vec4 comp = (vec4(v.x, v.y, 1.0, 1.0) * 0.5) * rotationMatrix + 0.5;
    return vignetteRamp(comp.xy, crop, realSize, vec2(0.5), vignette_feather, vignette_roundness,
                        vignette_size, pixelNoise(vec3(loc, 1.0)));
}

vec3 vignetteAt(vec3 rgb, vec2 loc) {
    return vignetteBlend(rgb, vignetteRampAt(loc), vignette_amount, vignette_highlights);
}

// The grain image is the one mipmapped texture of the program. Its level of detail is set on
// the texture for each row kind (packedGrainLevel), and its lookups stay out of every branch
// that differs between the fragments of a 2 x 2 block, so no implementation's derivatives
// decide which level a sample reads.
vec4 grainAt(float k, float locY) {
    if (grain_amount == 0.0) {
        return vec4(0.0);
    }
    vec2 gc = screenTurn(sampleLoc(k, locY)) * textureSize / grainTextureSize;
    gc = gc + grainJitter(gc) / grainTextureSize / 3.0;
    return texture2D(grainTexture, gc);
}
)SHADER";

// The per-sample procedure, built with the switches KV_VIGNETTE, KV_GRAIN and KV_OVERLAY (the
// passes whose code it holds); each pass it holds runs behind a switch of its uniform. `g` is
// the grain image's texel at the sample; with KV_POSITION_VALUES it holds instead the sample's
// grain value (grainValues) in x and its vignette ramp (vignetteRamps) in y.
constexpr char s_rgbaSample[] = R"SHADER(
vec3 L(float Y, float c1, float c2, float k, float locY, vec4 g) {
    vec2 loc = sampleLoc(k, locY);
    if (outsideCrop(loc)) {
        return vec3(Y, c1, c2);
    }
    vec3 rgb = yuv_type == 1.0 ? yuvToRgb(Y, c1, c2) : yuvToRgb(Y, c2, c1);
    vec3 base = rgb;
#if KV_VIGNETTE
    if (vignette_amount != 0.0) {
#if KV_POSITION_VALUES
        rgb = vignetteBlend(rgb, g.y, vignette_amount, vignette_highlights);
#else
        rgb = vignetteAt(rgb, loc);
#endif
    }
#endif
#if KV_GRAIN
    if (grain_amount != 0.0) {
        loc = screenTurn(loc);
#if KV_POSITION_VALUES
        rgb = grainMasked(rgb, g.x, grain_amount, grain_highlights);
#else
        rgb = grain(rgb, g, grain_amount, grain_size, grain_roughness, grain_highlights);
#endif
    }
#endif
    rgb = mix(base, lookup(rgb), lookup_intensity);
#if KV_OVERLAY
    if (overlay_amount != 0.0) {
        if (isAdjustHeight == 1) {
            loc.x = unfoldX(loc.x);
        }
        vec2 oc = screenTurn((loc - vec2(crop.x, 1.0 - crop.w - crop.y)) / vec2(crop.z, crop.w));
        rgb = screen(rgb, texture2D(overlayTexture, oc).rgb);
    }
#endif
    vec3 yuv = rgbToYuv(rgb);
    return yuv_type == 1.0 ? yuv : yuv.xzy;
}
)SHADER";

// The general program holds every pass.
constexpr char s_everyPass[] = R"SHADER(
#define KV_VIGNETTE 1
#define KV_GRAIN 1
#define KV_OVERLAY 1
#define KV_POSITION_VALUES 0
)SHADER";

constexpr char s_yuvLutMain[] = R"SHADER(
vec4 grainAt(float k, float locY) {
    return vec4(0.0);
}

vec3 L(float Y, float c1, float c2, float k, float locY, vec4 g) {
    vec2 loc = sampleLoc(k, locY);
    if (outsideCrop(loc)) {
        return vec3(Y, c1, c2);
    }
    vec3 yuv = yuv_type == 1.0 ? vec3(Y, c1, c2) : vec3(Y, c2, c1);
    yuv = mix(yuv, lookup(yuv), lookup_intensity);
    return yuv_type == 1.0 ? yuv : yuv.xzy;
}
)SHADER";

// The specialised main, built with the per-sample procedure's switches (the passes that are
// on) and KV_Y_ROWS (1: the draw covers the Y rows, 0: the chroma rows), without the code of
// the passes that are off and of the other row kind. The blocks that stay keep the general
// program's conditions and arithmetic. With KV_POSITION_VALUES the samples' grain values and
// vignette ramps come from their textures, one exact read each per fragment.
constexpr char s_specialisedMain[] = R"SHADER(
#if KV_POSITION_VALUES
#if KV_GRAIN
uniform sampler2D grainValues;
#endif
#if KV_VIGNETTE
uniform sampler2D vignetteRamps;
#endif
#define GRAIN(k) vec4(grains[int(k)], ramps[int(k)], 0.0, 0.0)
#elif KV_GRAIN
#define GRAIN(k) grainAt(k, locY)
#else
#define GRAIN(k) vec4(0.0)
#endif

void main() {
    vec2 pos = floor(size * coord.xy);
    vec4 t = texture2D(yuv_texture, coord.xy);
#if KV_POSITION_VALUES && KV_GRAIN
    vec4 grains = texture2D(grainValues, coord.xy);
#else
    vec4 grains = vec4(0.0);
#endif
#if KV_POSITION_VALUES && KV_VIGNETTE
    vec4 ramps = texture2D(vignetteRamps, coord.xy);
#else
    vec4 ramps = vec4(0.0);
#endif
#if KV_Y_ROWS
    float locY = pos.y / offset;
    vec4 g0 = GRAIN(0.0);
    vec4 g1 = GRAIN(1.0);
    vec4 g2 = GRAIN(2.0);
    vec4 g3 = GRAIN(3.0);
    vec4 c = texture2D(yuv_texture, vec2((pos.x + 0.5) / size.x,
                                         (offset + floor(pos.y / 2.0) + 0.5) / size.y));
    gl_FragColor = vec4(L(t.r, c.r, c.g, 0.0, locY, g0).x, L(t.g, c.r, c.g, 1.0, locY, g1).x,
                        L(t.b, c.b, c.a, 2.0, locY, g2).x, L(t.a, c.b, c.a, 3.0, locY, g3).x);
#else
    float locY = (pos.y - offset) * 2.0 / offset;
    vec4 g0 = GRAIN(0.0);
    vec4 g2 = GRAIN(2.0);
    vec4 y = texture2D(yuv_texture, vec2((pos.x + 0.5) / size.x,
                                         ((pos.y - offset) * 2.0 + 1.0) / size.y));
    vec3 first = L((y.r + y.g) / 2.0, t.r, t.g, 0.0, locY, g0);
    vec3 second = L((y.b + y.a) / 2.0, t.b, t.a, 2.0, locY, g2);
    gl_FragColor = vec4(first.y, first.z, second.y, second.z);
#endif
}
)SHADER";

// The position values of a packed frame: for each fragment, the values of its four samples
// (the chroma rows use the first and the third) as the general program computes them, drawn
// as the frame is (drawPackedFrame), so that every fragment's coordinates and the grain's
// level of detail are the frame's. The grain values are the grain before its brightness masks.
constexpr char s_grainValuesMain[] = R"SHADER(
void main() {
    vec2 pos = floor(size * coord.xy);
    float locY = pos.y < offset ? pos.y / offset : (pos.y - offset) * 2.0 / offset;
    gl_FragColor = vec4(grainValue(grainAt(0.0, locY), grain_size, grain_roughness),
                        grainValue(grainAt(1.0, locY), grain_size, grain_roughness),
                        grainValue(grainAt(2.0, locY), grain_size, grain_roughness),
                        grainValue(grainAt(3.0, locY), grain_size, grain_roughness));
}
)SHADER";

constexpr char s_vignetteRampsMain[] = R"SHADER(
void main() {
    vec2 pos = floor(size * coord.xy);
    float locY = pos.y < offset ? pos.y / offset : (pos.y - offset) * 2.0 / offset;
    gl_FragColor = vec4(vignetteRampAt(sampleLoc(0.0, locY)), vignetteRampAt(sampleLoc(1.0, locY)),
                        vignetteRampAt(sampleLoc(2.0, locY)), vignetteRampAt(sampleLoc(3.0, locY)));
}
)SHADER";

constexpr auto s_rgbaLutSource =
    join(s_packedHead, karvex::s_tableLookup, s_packedMain, karvex::s_colourMatrix,
         karvex::s_luminance, karvex::s_pixelNoise, karvex::s_screenTurn, karvex::s_vignette,
         karvex::s_grain, karvex::s_screen, s_rgbaPasses, s_everyPass, s_rgbaSample);
constexpr auto s_yuvLutSource =
    join(s_packedHead, karvex::s_tableLookup, s_packedMain, s_yuvLutMain);
// Preceded by the switches of specialisedPackedSource.
constexpr auto s_specialisedSource =
    join(s_packedHead, karvex::s_tableLookup, karvex::s_colourMatrix, karvex::s_luminance,
         karvex::s_pixelNoise, karvex::s_screenTurn, karvex::s_vignette, karvex::s_grain,
         karvex::s_screen, s_rgbaPasses, s_rgbaSample, s_specialisedMain);
constexpr auto s_grainValuesSource =
    join(s_packedHead, karvex::s_tableLookup, karvex::s_colourMatrix, karvex::s_luminance,
         karvex::s_pixelNoise, karvex::s_screenTurn, karvex::s_vignette, karvex::s_grain,
         karvex::s_screen, s_rgbaPasses, s_grainValuesMain);
constexpr auto s_vignetteRampsSource =
    join(s_packedHead, karvex::s_tableLookup, karvex::s_colourMatrix, karvex::s_luminance,
         karvex::s_pixelNoise, karvex::s_screenTurn, karvex::s_vignette, karvex::s_grain,
         karvex::s_screen, s_rgbaPasses, s_vignetteRampsMain);

} // namespace

const char* s_rgba_lut = s_rgbaLutSource.data();
const char* s_yuv_lut = s_yuvLutSource.data();
const char* s_packed_grain_values = s_grainValuesSource.data();
const char* s_packed_vignette_ramps = s_vignetteRampsSource.data();

unsigned int packedPassesOn(const KvRenderState& state) {
    return (state.vignette_amount != 0 ? kPackedVignette : 0u) |
           (state.grain_amount != 0 ? kPackedGrain : 0u) |
           (state.overlay_amount != 0 ? kPackedOverlay : 0u);
}

float packedGrainLevel(const KvRenderState& state, PackedRows rows) {
    // From one fragment to the next the sample location moves 1 / size.x across and one Y row
    // or two (a chroma row) down the scanline; the grain coordinate is that location, turned
    // by the orientation, times textureSize grain texels. Codes 0 and 2 swap the axes.
    const float across = 1.0f / state.size[0];
    const float down = (rows == PackedRows::kLuma ? 1.0f : 2.0f) / state.offset;
    const bool swapped = state.globalScreenRotation == 0 || state.globalScreenRotation == 2;
    const float perColumn = (swapped ? state.textureSize[1] : state.textureSize[0]) * across;
    const float perRow = (swapped ? state.textureSize[0] : state.textureSize[1]) * down;
    const float scale = std::max(perColumn, perRow);
    return std::isfinite(scale) && scale > 1.0f ? std::log2(scale) : 0.0f;
}

std::string specialisedPackedSource(unsigned int passes, PackedRows rows, PackedPositionForm form) {
    std::string source;
    const auto define = [&source](const char* name, bool on) {
        source += std::string("#define ") + name + (on ? " 1\n" : " 0\n");
    };
    define("KV_VIGNETTE", (passes & kPackedVignette) != 0);
    define("KV_GRAIN", (passes & kPackedGrain) != 0);
    define("KV_OVERLAY", (passes & kPackedOverlay) != 0);
    define("KV_POSITION_VALUES", form == PackedPositionForm::kValues);
    define("KV_Y_ROWS", rows == PackedRows::kLuma);
    return source + s_specialisedSource.data();
}

std::vector<StateParameter> packedLutParameters(const KvRenderState& state) {
    using P = StateParameter;
    return {
        P("size", P::kVec2, kFieldSize),
        P("offset", kFieldOffset),
        P("lut_size", kFieldLutSize),
        P("lookup_intensity", kFieldLookupIntensity),
        P("yuv_type", kFieldYuvType),
        P("yuv_texture", P::kTexture, state.yuv_texture),
        P("lut_texture", P::kTexture, state.lut_texture),
        P("vignette_amount", kFieldVignetteAmount),
        P("vignette_feather", kFieldVignetteFeather),
        P("vignette_highlights", kFieldVignetteHighlights),
        P("vignette_exposure", kFieldVignetteExposure),
        P("vignette_roundness", kFieldVignetteRoundness),
        P("vignette_size", kFieldVignetteSize),
        P("crop", P::kVec4, kFieldCrop),
        P("imgSize", P::kVec2, kFieldImgSize),
        P("rotationMatrix", P::kRotationMatrix, kFieldRotationMatrix),
        P("grain_amount", kFieldGrainAmount),
        P("grain_size", kFieldGrainSize),
        P("grain_highlights", kFieldGrainHighlights),
        P("grain_roughness", kFieldGrainRoughness),
        P("textureSize", P::kVec2, kFieldTextureSize),
        P("grainTextureSize", P::kVec2, kFieldGrainTextureSize),
        P("grainTexture", P::kTexture, state.grainTexture),
        P("overlay_amount", kFieldOverlayAmount),
        P("overlayTexture", P::kTexture, state.overlayTexture),
        P("globalScreenRotation", P::kInt, kFieldGlobalScreenRotation),
        P("isAdjustHeight", P::kInt, kFieldIsAdjustHeight),
        P("needCrop", kFieldNeedCrop),
    };
}
