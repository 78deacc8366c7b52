#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Where the chroma rows of a caller's 4:2:0 frame keep their samples. Each layout gives, for
// chroma row r of the frame starting at the chroma pointer `base`, the address of its first U
// and first V sample and the distance between neighbouring samples of one plane, so that the
// extractors and combiners share one loop.
namespace karvex::chroma {

template <typename Byte> struct Row {
    Byte* u;
    Byte* v;
};

inline size_t offset(unsigned row, unsigned stride) {
    return static_cast<size_t>(row) * stride;
}

// Interleaved pairs, one chroma row per caller row; NV12 stores (U, V), NV21 (V, U).
template <unsigned kUIndex> struct Interleaved {
    static constexpr unsigned kStep = 2;

    static unsigned rows(unsigned height) { return height / 2; }

    template <typename Byte>
    static Row<Byte> row(Byte* base, unsigned r, unsigned, unsigned, unsigned stride) {
        Byte* p = base + offset(r, stride);
        return {p + kUIndex, p + (1 - kUIndex)};
    }
};

using Nv12 = Interleaved<0>;
using Nv21 = Interleaved<1>;

// V plane then U plane, each height/4 caller rows; a plane row holds two chroma rows of
// width/2 bytes side by side. A height that is not a multiple of 4 leaves no room for the
// last chroma row, so only 2 * (height/4) rows are read or written.
struct Yv12 {
    static constexpr unsigned kStep = 1;

    static unsigned rows(unsigned height) { return 2 * (height / 4); }

    template <typename Byte>
    static Row<Byte> row(Byte* base, unsigned r, unsigned width, unsigned height, unsigned stride) {
        Byte* v = base + offset(r / 2, stride) + (r % 2) * (width / 2);
        return {v + offset(height / 4, stride), v};
    }
};

// One block copy per row.
inline void copyRows(const uint8_t* src, unsigned srcStride, uint8_t* dst, unsigned dstStride,
                     unsigned width, unsigned rows) {
    for (unsigned r = 0; r < rows; ++r) {
        std::memcpy(dst + offset(r, dstStride), src + offset(r, srcStride), width);
    }
}

} // namespace karvex::chroma
