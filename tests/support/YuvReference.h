#pragma once

#include "KarvexRender.h"

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::test {

// An 8-bit RGB picture, rows of 3 * width bytes.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(y * width + x) * 3]; }
};

// A sample photo from resources/samples, or an empty picture when it cannot be read.
RgbPicture loadSample(const std::string& name);
// The top-left width x height corner of a picture.
RgbPicture cropPicture(const RgbPicture& picture, int width, int height);

// The engine's full-range conversions, in double precision on 0..1 values, clamped.
void rgbToYuv(const double rgb[3], double yuv[3]);
void yuvToRgb(const double yuv[3], double rgb[3]);
uint8_t toByte(double value);

// A camera-style one-buffer frame: stride * scanline bytes of Y, then (scanline + 1) / 2 rows of
// the chroma of `type` (NV21, NV12 or YV12 as the engine lays them out); chroma of a 2x2 block
// (of the two pixels of an odd last row) is the converted average of its pixels; every byte
// outside the picture holds `padding`.
std::vector<uint8_t> makeFrame(const RgbPicture& picture, int stride, int scanline,
                               INPUT_YUV_TYPE type, uint8_t padding);

} // namespace karvex::test
