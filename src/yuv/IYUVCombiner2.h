#pragma once

namespace karvex {

// Writes three separate planes (Y of width samples per row, U and V of width/2 samples and
// (height + 1)/2 rows) into a caller's 4:2:0 frame, sample for sample.
class IYUVCombiner2 {
public:
    virtual void combine(const void* srcY, unsigned srcYStride, const void* srcU,
                         unsigned srcUStride, const void* srcV, unsigned srcVStride, unsigned width,
                         unsigned height, unsigned stride, unsigned scanline, void* dstY,
                         void* dstChroma) = 0;
    virtual ~IYUVCombiner2() = default;
};

} // namespace karvex
