#pragma once

namespace karvex {

// Copies a caller's 4:2:0 frame (Y rows and chroma rows `stride` bytes apart) into three
// separate planes: Y of width samples per row, U and V of width/2 samples and (height + 1)/2
// rows (the rows of a YV12 frame whose height is not a multiple of 4 stop one short).
// The chroma pointer of a one-buffer frame is computed by the caller, so `scanline` is unused.
class IYUVExtractor {
public:
    virtual void extract(const void* srcY, const void* srcChroma, unsigned width, unsigned height,
                         unsigned stride, unsigned scanline, void* dstY, unsigned dstYStride,
                         void* dstU, unsigned dstUStride, void* dstV, unsigned dstVStride) = 0;
    virtual ~IYUVExtractor() = default;
};

} // namespace karvex
