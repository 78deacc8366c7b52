#pragma once

#include "KarvexRender.h"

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

// The chroma rows of a 4:2:0 frame of `height` rows: an odd last row has a chroma row of its
// own.
inline unsigned chromaRows(unsigned height) {
    return (height + 1) / 2;
}

// Interleaved pairs, one chroma row per caller row; NV12 stores (U, V), NV21 (V, U).
template <unsigned kUIndex> struct Interleaved {
    static constexpr unsigned kStep = 2;

    static unsigned rows(unsigned height) { return chromaRows(height); }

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

    // The U plane, after the V plane's rows.
    template <typename Byte> static Byte* uPlane(Byte* vPlane, unsigned height, unsigned stride) {
        return vPlane + offset(height / 4, stride);
    }

    // Chroma row r of a plane: in plane row r/2, the odd one width/2 bytes in.
    template <typename Byte>
    static Byte* planeRow(Byte* plane, unsigned r, unsigned width, unsigned stride) {
        return plane + offset(r / 2, stride) + (r % 2) * (width / 2);
    }

    template <typename Byte>
    static Row<Byte> row(Byte* base, unsigned r, unsigned width, unsigned height, unsigned stride) {
        return {planeRow(uPlane(base, height, stride), r, width, stride),
                planeRow(base, r, width, stride)};
    }
};

// The chroma rows that the frame of a layout carries: every one of its chroma rows, except for
// a YV12 frame whose height is not a multiple of 4, which has no room for the last one.
inline unsigned extractedRows(INPUT_YUV_TYPE type, unsigned height) {
    return type == YV12 ? Yv12::rows(height) : chromaRows(height);
}

constexpr uint8_t kNeutral = 128;

// Completes a staged plane of `rows` rows of which the first `filled` (at least one) hold the
// frame's: each further row repeats the one above it.
inline void repeatLastRow(uint8_t* plane, unsigned stride, unsigned columns, unsigned filled,
                          unsigned rows) {
    for (unsigned r = filled; r < rows; ++r) {
        uint8_t* row = plane + offset(r, stride);
        std::memcpy(row, row - stride, columns);
    }
}

// Completes a staged chroma plane of `rows` rows of which the frame filled the first
// `extracted`: each missing row repeats the one above it (neutral chroma when there is none),
// instead of keeping an earlier frame's samples.
inline void fillMissingRows(uint8_t* plane, unsigned stride, unsigned columns, unsigned extracted,
                            unsigned rows) {
    if (extracted == 0 && rows > 0) {
        std::memset(plane, kNeutral, columns);
        extracted = 1;
    }
    repeatLastRow(plane, stride, columns, extracted, rows);
}

// One block copy per row.
inline void copyRows(const uint8_t* src, unsigned srcStride, uint8_t* dst, unsigned dstStride,
                     unsigned width, unsigned rows) {
    for (unsigned r = 0; r < rows; ++r) {
        std::memcpy(dst + offset(r, dstStride), src + offset(r, srcStride), width);
    }
}

} // namespace karvex::chroma
