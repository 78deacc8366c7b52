#pragma once

#include "KarvexRender.h"
#include "packed/StateParameter.h"
#include "state/KvRenderState.h"

#include <string>
#include <vector>

// The packed-road filter: converts every byte group of the packed YUV texture to RGB, applies
// vignette, grain, lookup table and overlay, and converts back into the same byte positions.
// This general program switches the passes by their uniforms; the engine draws the specialised
// programs of specialisedPackedSource where it can, and this one where it cannot.
extern KARVEX_EXPORT const char* s_rgba_lut;
// The programs of the position values textures, drawn over a packed frame's target: each
// fragment's grain values before the brightness masks (grainValues) and vignette ramps
// (vignetteRamps), as the general program computes them. They depend on the geometry, the
// orientation and the grain's or the vignette's settings alone.
extern const char* s_packed_grain_values;
extern const char* s_packed_vignette_ramps;

// A reduced variant that applies the lookup table to the (Y, U, V) samples themselves, with no
// conversion, vignette, grain or overlay. The engine does not use it.
extern KARVEX_EXPORT const char* s_yuv_lut;

// The uniforms of the packed programs bound to their fields, in upload order; texture entries
// copy the state's texture records as they are now.
std::vector<StateParameter> packedLutParameters(const KvRenderState& state);

// The passes a specialised packed program is built with, as bits.
enum PackedPass : unsigned int {
    kPackedVignette = 1,
    kPackedGrain = 2,
    kPackedOverlay = 4,
};
constexpr unsigned int kPackedPassCombinations = 8;

// The rows one draw of a specialised packed program covers: the Y rows or the chroma rows.
enum class PackedRows { kLuma, kChroma };

// The passes that the state switches on (their amounts are not 0).
unsigned int packedPassesOn(const KvRenderState& state);

// The grain's level of detail for the rows of one kind: the level GL computes from the
// derivatives of the grain coordinates without their jitter (the longer of the two texel
// steps from one fragment to the next), known here from the state's geometry. The packed
// draws fix it on the grain texture, so that it is the same on every implementation and in
// every 2 x 2 fragment block, the blocks at the crop edge and across the two row kinds too.
float packedGrainLevel(const KvRenderState& state, PackedRows rows);

// Where a specialised packed program takes the grain and the vignette's ramp from: computed
// per sample (the grain looked up in the grain image), or the position values textures
// (`grainValues`, `vignetteRamps`) of the passes it has, read once per fragment. The two give
// the same bytes but for a rare code value, where a compiler fuses a multiply and an add in
// one and not in the other.
enum class PackedPositionForm { kPerSample, kValues };

// The source of a specialised packed program: the general program's code for the given passes
// and row kind alone, selected by preprocessor switches. It computes the general program's
// arithmetic for the same uniforms; compilers round the two shapes alike but for a code value.
std::string specialisedPackedSource(unsigned int passes, PackedRows rows, PackedPositionForm form);
