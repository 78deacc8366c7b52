#pragma once

#include "KarvexRender.h"

#include <cstddef>
#include <cstdint>

namespace karvex {

// One chroma plane of a frame: row r starts at `data` + r * `pitch`, its samples `step` bytes
// apart (2 where U and V are interleaved).
struct ChromaPlane {
    uint8_t* data;
    size_t pitch;
    unsigned step;
};

// A caller's 4:2:0 frame as the engine reads and writes it: the visible size, the Y rows and
// where each chroma sample lies. It points into the caller's memory and owns none of it; only
// the bytes of the visible pixels (and the chroma samples that serve them) are ever touched.
class FramePlanes {
public:
    // A frame of one of the engine's layouts, Y rows and chroma rows `stride` bytes apart and the
    // chroma from `chroma` on: (V, U) pairs for NV21, (U, V) pairs for NV12, and for YV12 a V
    // plane then a U plane of height/4 rows each, every row holding two chroma rows of width/2
    // bytes side by side.
    static FramePlanes ofLayout(INPUT_YUV_TYPE type, uint8_t* y, uint8_t* chroma, int width,
                                int height, int stride);
    // Three planes of their own: (width + 1)/2 x (height + 1)/2 samples of U and of V.
    static FramePlanes ofPlanes(int width, int height, uint8_t* y, size_t yPitch,
                                const ChromaPlane& u, const ChromaPlane& v);

    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    uint8_t* luma() const { return y; }
    size_t lumaPitch() const { return yPitch; }

    // The chroma rows the frame carries (a YV12 frame whose height is not a multiple of 4 has
    // no room for its last one) and the samples of a row.
    unsigned chromaRows() const { return rows; }
    unsigned chromaColumns() const { return columns; }

    // Whether the chroma lies as interleaved pairs in rows of one pitch: then `first` is its
    // first byte, `rowBytes` the bytes of a row that belong to the frame, and `uFirst` tells the
    // order of a pair ((U, V) as in NV12).
    bool interleaved(uint8_t*& first, size_t& pitch, size_t& rowBytes, bool& uFirst) const;

    // Writes the chroma as (V, U) pairs, `pairs` to a row, into `count` rows `pitch` bytes
    // apart. Rows and columns the frame does not carry repeat the last ones it does (neutral
    // chroma where it carries none).
    void interleaveChroma(uint8_t* dst, size_t pitch, unsigned pairs, unsigned count) const;
    // Writes (V, U) pairs from rows `pitch` bytes apart back into the frame's own samples, the
    // first `pairs` of each of its rows.
    void deinterleaveChroma(const uint8_t* src, size_t pitch, unsigned pairs) const;

private:
    FramePlanes() = default;
    // The first sample of chroma row r of the plane.
    uint8_t* row(const ChromaPlane& plane, unsigned r) const;

    int frameWidth = 0;
    int frameHeight = 0;
    uint8_t* y = nullptr;
    size_t yPitch = 0;
    ChromaPlane u{};
    ChromaPlane v{};
    // YV12 rows come in pairs, two to a plane row (chroma::Yv12).
    bool paired = false;
    // The bytes of an interleaved row that belong to the frame.
    size_t pairRowBytes = 0;
    unsigned rows = 0;
    unsigned columns = 0;
};

} // namespace karvex
