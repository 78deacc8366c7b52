#pragma once

#include "KarvexRender.h"
#include "gl/Texture.h"

class CubicSpline;
struct RenderState;

// Tone curves and hue/saturation/lightness maps made from a RenderState, and their upload into
// lookup textures. The engine's frame roads do not use them; a caller that wants the maps calls
// these functions, with its GL context current for the uploads.
//
// Curves map: 256 entries; entry i holds, for input level i, the output of curve c in bits 8c
// to 8c+7 (curve 0 in the lowest byte). Its texture holds the bytes of each entry in reverse:
// red = curve 3, green = curve 2, blue = curve 1, alpha = curve 0.
// HSL map: 360 entries of three bytes (hue, saturation, lightness) indexed by hue in whole
// degrees; its texture holds them as red, green and blue.
//
// Input that cannot be used is logged and leaves everything as it was: a null pointer, fewer
// than 2 control points or an odd float count, control points that are not finite or whose x
// values do not strictly increase, a channel outside 0 to 3, HSL settings that are not finite,
// a texture record with id 0, and a texture whose upload would read more bytes than the map
// holds (counting the row padding that the unpack alignment adds).

const unsigned kCurvesMapEntries = 256;
const unsigned kHSLMapEntries = 360;
const unsigned kHSLMapBytes = 3 * kHSLMapEntries;

// Splits count interleaved floats (x0, y0, x1, y1, ...) into (*xs)[k] and (*ys)[k], which
// must hold count / 2 values each. An odd count writes nothing.
KARVEX_EXPORT void transformPoints(float* points, unsigned count, float** xs, float** ys);

// The spline's value at x clamped to 0..255 and rounded to nearest; fallback where the spline
// has no value (-1.0), where the value is not a number, and for a null spline.
KARVEX_EXPORT int interpolate(CubicSpline* spline, int x, int fallback);

// color with byte `channel` (bits 8·channel to 8·channel+7) replaced by the low byte of value;
// channels outside 0 to 3 return color unchanged.
KARVEX_EXPORT unsigned changeColor(unsigned color, int channel, int value);

// Writes the curve through count / 2 control points into byte `channel` of the 256 map
// entries, through a natural cubic spline rounded to whole levels. Levels before the first
// point take its y (clamped to 0..255 and truncated); levels at or after the last point repeat
// the last level computed, so the identity line gives 254 at level 255.
KARVEX_EXPORT void setCurve(int channel, float* points, unsigned count, unsigned* map);

// setCurve for curves 0 to 3 of the state, in this order; a curve that cannot be used leaves
// its own byte as it was.
KARVEX_EXPORT void updateCurves(RenderState* state, unsigned* map);

// Uploads the 256-entry curves map into the texture as RGBA bytes (unpack alignment 8), with
// linear filters and edge clamping; at most 256 texels (256 x 1).
KARVEX_EXPORT void updateCurvesMap(unsigned* map, Texture texture);

// Fills the 1080-byte HSL map: for each of hue, saturation and lightness a monotone spline
// through the band values (0.5 + 0.5·s)·255 at 0, 30, 60, 90, 180, 240, 270, 300 and 360
// degrees (360 repeats band 0), evaluated at every whole degree, clamped to 0..255 and
// truncated.
KARVEX_EXPORT void updateHSL(RenderState* state, unsigned char* map);

// Uploads the HSL map into the texture as RGB bytes (unpack alignment 4), with linear filters
// and edge clamping; at most 360 texels (360 x 1).
KARVEX_EXPORT void updateHSLMap(unsigned char* map, Texture texture);
