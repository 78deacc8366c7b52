/*
 * Declares the input side of the conversion: each class turns a caller's frame into separate Y, U
 * and V planes. The source planes share one stride, while every destination has its own, so the
 * same class fills both the tightly packed staging image of YuvIORenderer and the plane images of
 * YuvFastIORenderer.
 */
#pragma once

#include "yuv/IYUVExtractor.h"

namespace karvex {

class NV21Extractor : public IYUVExtractor {
public:
    void extract(const void* srcY, const void* srcChroma, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, unsigned dstYStride, void* dstU,
                 unsigned dstUStride, void* dstV, unsigned dstVStride) override;
};

class NV12Extractor : public IYUVExtractor {
public:
    void extract(const void* srcY, const void* srcChroma, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, unsigned dstYStride, void* dstU,
                 unsigned dstUStride, void* dstV, unsigned dstVStride) override;
};

class YV12Extractor : public IYUVExtractor {
public:
    void extract(const void* srcY, const void* srcChroma, unsigned width, unsigned height,
                 unsigned stride, unsigned scanline, void* dstY, unsigned dstYStride, void* dstU,
                 unsigned dstUStride, void* dstV, unsigned dstVStride) override;
};

} // namespace karvex
