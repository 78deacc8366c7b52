#pragma once

#include "KarvexRender.h"
#include "engine/KvRenderState.h"
#include "packed/StateParameter.h"

#include <vector>

// The packed-road filter: converts every byte group of the packed YUV texture to RGB, applies
// vignette, grain, lookup table and overlay, and converts back into the same byte positions.
extern KARVEX_EXPORT const char* s_rgba_lut;
// A reduced variant that applies the lookup table to the (Y, U, V) samples themselves, with no
// conversion, vignette, grain or overlay. The engine does not use it.
extern KARVEX_EXPORT const char* s_yuv_lut;

// The uniforms of both programs bound to their fields, in upload order; texture entries copy
// the state's texture records as they are now.
std::vector<StateParameter> packedLutParameters(const KvRenderState& state);
