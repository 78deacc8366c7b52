/*
 * Writes planes that already have 4:2:0 resolution into a caller's frame, so chroma is rearranged
 * and never averaged. Luma goes over as row copies; chroma goes sample by sample, because the
 * target may interleave it. A layout type supplies the number of rows, the address of each row and
 * the sample step, and the three combiners merely choose that type.
 */
#include "yuv/YUVCombiners2.h"

#include "base/Log.h"
#include "yuv/ChromaLayout.h"

namespace karvex {
namespace {

template <typename Layout>
void combinePlanes(const void* srcY, unsigned srcYStride, const void* srcU, unsigned srcUStride,
                   const void* srcV, unsigned srcVStride, unsigned width, unsigned height,
                   unsigned stride, void* dstY, void* dstChroma) {
    // All five pointers are needed, and testing them first means a frame is never left with new
    // luma and old chroma.
    if (!srcY || !srcU || !srcV || !dstY || !dstChroma) {
        KLOGD("combine: missing plane pointer, frame left as is \n");
        return;
    }
    // Copies `width` bytes per row, so the padding up to `stride` keeps its contents. Source and
    // target must not overlap, as memcpy is used.
    chroma::copyRows(static_cast<const uint8_t*>(srcY), srcYStride, static_cast<uint8_t*>(dstY),
                     stride, width, height);

    auto* out = static_cast<uint8_t*>(dstChroma);
    // The layout sets the count, not the source planes: for YV12 at height 6 it is 2, and the
    // third source row is not used.
    const unsigned rows = Layout::rows(height);
    const size_t columns = width / 2;
    for (unsigned r = 0; r < rows; ++r) {
        const uint8_t* u = static_cast<const uint8_t*>(srcU) + chroma::offset(r, srcUStride);
        const uint8_t* v = static_cast<const uint8_t*>(srcV) + chroma::offset(r, srcVStride);
        // For NV21, sample 3 of a row goes to byte 7 for U and byte 6 for V; for NV12 it is the
        // other way round.
        const chroma::Row<uint8_t> row = Layout::row(out, r, width, height, stride);
        for (size_t i = 0; i < columns; ++i) {
            row.u[i * Layout::kStep] = u[i];
            row.v[i * Layout::kStep] = v[i];
        }
    }
}

} // namespace

void NV21Combiner2::combine(const void* srcY, unsigned srcYStride, const void* srcU,
                            unsigned srcUStride, const void* srcV, unsigned srcVStride,
                            unsigned width, unsigned height, unsigned stride, unsigned, void* dstY,
                            void* dstChroma) {
    combinePlanes<chroma::Nv21>(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, width, height,
                                stride, dstY, dstChroma);
}

void NV12Combiner2::combine(const void* srcY, unsigned srcYStride, const void* srcU,
                            unsigned srcUStride, const void* srcV, unsigned srcVStride,
                            unsigned width, unsigned height, unsigned stride, unsigned, void* dstY,
                            void* dstChroma) {
    combinePlanes<chroma::Nv12>(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, width, height,
                                stride, dstY, dstChroma);
}

void YV12Combiner2::combine(const void* srcY, unsigned srcYStride, const void* srcU,
                            unsigned srcUStride, const void* srcV, unsigned srcVStride,
                            unsigned width, unsigned height, unsigned stride, unsigned, void* dstY,
                            void* dstChroma) {
    combinePlanes<chroma::Yv12>(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, width, height,
                                stride, dstY, dstChroma);
}

} // namespace karvex
