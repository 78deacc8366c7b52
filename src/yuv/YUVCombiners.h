/*
 * Declares one combiner for each supported chroma layout; they differ in where U and V are stored,
 * not in how they are computed. They hold no data, so one instance can serve frames of any size.
 */
#pragma once

#include "yuv/IYUVCombiner.h"

namespace karvex {

class NV21Combiner : public IYUVCombiner {
public:
    void combine(const void* src, unsigned srcStride, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, void* dstChroma) override;
};

class NV12Combiner : public IYUVCombiner {
public:
    void combine(const void* src, unsigned srcStride, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, void* dstChroma) override;
};

class YV12Combiner : public IYUVCombiner {
public:
    void combine(const void* src, unsigned srcStride, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, void* dstChroma) override;
};

} // namespace karvex
