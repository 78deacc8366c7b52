#pragma once

namespace karvex {

// Writes a packed YUVA image (four bytes per pixel, rows `srcStride` bytes apart, A ignored)
// into a caller's 4:2:0 frame; every chroma sample is the truncated mean of a 2x2 block (of the
// two pixels of an odd last row).
class IYUVCombiner {
public:
    virtual void combine(const void* src, unsigned srcStride, unsigned width, unsigned height,
                         unsigned stride, unsigned scanline, void* dstY, void* dstChroma) = 0;
    virtual ~IYUVCombiner() = default;
};

} // namespace karvex
