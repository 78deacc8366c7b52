/*
 * Splits a frame with one luma and one chroma pointer into three planes, each with its own row
 * stride. The extract methods differ only in the Layout they hand to extractFrame, which tells it
 * how many chroma rows to read, where each row's U and V samples start and how far apart they lie.
 * The scanline argument stays unnamed because the chroma pointer arrives ready-made.
 */
#include "yuv/YUVExtractors.h"

#include "base/Log.h"
#include "yuv/ChromaLayout.h"

namespace karvex {
namespace {

template <typename Layout>
void extractFrame(const void* srcY, const void* srcChroma, unsigned width, unsigned height,
                  unsigned stride, void* dstY, unsigned dstYStride, void* dstU, unsigned dstUStride,
                  void* dstV, unsigned dstVStride) {
    // All five pointers are tested before the first write, so a missing chroma plane also leaves
    // the luma destination as it was.
    if (!srcY || !srcChroma || !dstY || !dstU || !dstV) {
        KLOGD("extract: missing plane pointer, nothing copied \n");
        return;
    }
    chroma::copyRows(static_cast<const uint8_t*>(srcY), stride, static_cast<uint8_t*>(dstY),
                     dstYStride, width, height);

    const auto* src = static_cast<const uint8_t*>(srcChroma);
    // This count comes from the layout and may fall short of the destination's chroma rows; both
    // renderers call chroma::fillMissingRows after extracting.
    const unsigned rows = Layout::rows(height);
    // An odd width rounds down: 7 luma columns give 3 chroma columns.
    const size_t columns = width / 2;
    for (unsigned r = 0; r < rows; ++r) {
        const chroma::Row<const uint8_t> in = Layout::row(src, r, width, height, stride);
        uint8_t* u = static_cast<uint8_t*>(dstU) + chroma::offset(r, dstUStride);
        uint8_t* v = static_cast<uint8_t*>(dstV) + chroma::offset(r, dstVStride);
        // U and V advance by the same step from their own start pointers, which serves interleaved
        // and separate chroma alike. With a step of 2, sample 3 is read 6 bytes after each start.
        for (size_t i = 0; i < columns; ++i) {
            u[i] = in.u[i * Layout::kStep];
            v[i] = in.v[i * Layout::kStep];
        }
    }
}

} // namespace

void NV21Extractor::extract(const void* srcY, const void* srcChroma, unsigned width,
                            unsigned height, unsigned stride, unsigned, void* dstY,
                            unsigned dstYStride, void* dstU, unsigned dstUStride, void* dstV,
                            unsigned dstVStride) {
    extractFrame<chroma::Nv21>(srcY, srcChroma, width, height, stride, dstY, dstYStride, dstU,
                               dstUStride, dstV, dstVStride);
}

void NV12Extractor::extract(const void* srcY, const void* srcChroma, unsigned width,
                            unsigned height, unsigned stride, unsigned, void* dstY,
                            unsigned dstYStride, void* dstU, unsigned dstUStride, void* dstV,
                            unsigned dstVStride) {
    extractFrame<chroma::Nv12>(srcY, srcChroma, width, height, stride, dstY, dstYStride, dstU,
                               dstUStride, dstV, dstVStride);
}

void YV12Extractor::extract(const void* srcY, const void* srcChroma, unsigned width,
                            unsigned height, unsigned stride, unsigned, void* dstY,
                            unsigned dstYStride, void* dstU, unsigned dstUStride, void* dstV,
                            unsigned dstVStride) {
    extractFrame<chroma::Yv12>(srcY, srcChroma, width, height, stride, dstY, dstYStride, dstU,
                               dstUStride, dstV, dstVStride);
}

} // namespace karvex
