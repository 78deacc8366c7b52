/*
 * Turns a packed YUVA image into a 4:2:0 frame in two passes: the first copies each pixel's Y, the
 * second averages U and V over blocks of 2x2 pixels. One template does the work for the three
 * combiners, and its layout parameter decides where a chroma row lies and how far apart its
 * samples are. No state is kept between calls.
 */
#include "yuv/YUVCombiners.h"

#include "base/Log.h"
#include "yuv/ChromaLayout.h"

namespace karvex {
namespace {

// Bytes of one packed pixel: Y, U, V, A.
constexpr size_t kPixelBytes = 4;
constexpr size_t kU = 1;
constexpr size_t kV = 2;

template <typename Layout>
void combineFrame(const void* src, unsigned srcStride, unsigned width, unsigned height,
                  unsigned stride, void* dstY, void* dstChroma) {
    // Checked before the first write, so a refused call changes nothing in the frame.
    if (!src || !dstY || !dstChroma) {
        KLOGD("combine: missing plane pointer, frame left as is \n");
        return;
    }
    const auto* packed = static_cast<const uint8_t*>(src);
    for (unsigned r = 0; r < height; ++r) {
        const uint8_t* in = packed + chroma::offset(r, srcStride);
        uint8_t* y = static_cast<uint8_t*>(dstY) + chroma::offset(r, stride);
        for (size_t x = 0; x < width; ++x) {
            y[x] = in[kPixelBytes * x];
        }
    }

    auto* out = static_cast<uint8_t*>(dstChroma);
    const unsigned rows = Layout::rows(height);
    // The last pixel of an odd width has no chroma sample: width 5 gives 2 columns, and pixel 4
    // contributes its Y alone.
    const size_t columns = width / 2;
    for (unsigned r = 0; r < rows; ++r) {
        const uint8_t* a = packed + chroma::offset(2 * r, srcStride);
        // The chroma row of an odd last row covers that row alone.
        const uint8_t* b = 2 * r + 1 < height ? a + srcStride : a;
        const chroma::Row<uint8_t> row = Layout::row(out, r, width, height, stride);
        for (size_t j = 0; j < columns; ++j) {
            // Column 1 starts at byte 8 and pairs pixels 2 and 3.
            const size_t left = 2 * kPixelBytes * j;
            const size_t right = left + kPixelBytes;
            // The sum is an int, so four bytes (at most 1020) cannot overflow; 10, 10, 11 and 12
            // give 43 >> 2 = 10. On an odd last row both pixels count twice, which leaves their
            // own mean.
            row.u[j * Layout::kStep] = static_cast<uint8_t>(
                (a[left + kU] + a[right + kU] + b[left + kU] + b[right + kU]) >> 2);
            row.v[j * Layout::kStep] = static_cast<uint8_t>(
                (a[left + kV] + a[right + kV] + b[left + kV] + b[right + kV]) >> 2);
        }
    }
}

} // namespace

void NV21Combiner::combine(const void* src, unsigned srcStride, unsigned width, unsigned height,
                           unsigned stride, unsigned, void* dstY, void* dstChroma) {
    combineFrame<chroma::Nv21>(src, srcStride, width, height, stride, dstY, dstChroma);
}

void NV12Combiner::combine(const void* src, unsigned srcStride, unsigned width, unsigned height,
                           unsigned stride, unsigned, void* dstY, void* dstChroma) {
    combineFrame<chroma::Nv12>(src, srcStride, width, height, stride, dstY, dstChroma);
}

void YV12Combiner::combine(const void* src, unsigned srcStride, unsigned width, unsigned height,
                           unsigned stride, unsigned, void* dstY, void* dstChroma) {
    combineFrame<chroma::Yv12>(src, srcStride, width, height, stride, dstY, dstChroma);
}

} // namespace karvex
