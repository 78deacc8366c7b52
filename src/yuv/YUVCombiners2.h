/*
 * Declares three writers that take a frame as separate Y, U and V planes, each with its own
 * stride, and put it into one luma and one chroma destination that share a stride.
 * YuvFastIORenderer gets one from YuvConversion::createCombiner2 and calls it through
 * IYUVCombiner2, so the caller's code is the same for every frame layout.
 */
#pragma once

#include "yuv/IYUVCombiner2.h"

namespace karvex {

class NV21Combiner2 : public IYUVCombiner2 {
public:
    void combine(const void* srcY, unsigned srcYStride, const void* srcU, unsigned srcUStride,
                 const void* srcV, unsigned srcVStride, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, void* dstChroma) override;
};

class NV12Combiner2 : public IYUVCombiner2 {
public:
    void combine(const void* srcY, unsigned srcYStride, const void* srcU, unsigned srcUStride,
                 const void* srcV, unsigned srcVStride, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, void* dstChroma) override;
};

class YV12Combiner2 : public IYUVCombiner2 {
public:
    void combine(const void* srcY, unsigned srcYStride, const void* srcU, unsigned srcUStride,
                 const void* srcV, unsigned srcVStride, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, void* dstChroma) override;
};

} // namespace karvex
