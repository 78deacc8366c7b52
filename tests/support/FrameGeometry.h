#pragma once

#include "KarvexRender.h"

#include <cstddef>
#include <ostream>

namespace karvex::test {

// The sizes of a caller's one-buffer frame as setYUVsize takes them: the visible size, the
// bytes from one row to the next, and the rows before the chroma data.
struct Geometry {
    int width, height, stride, scanline;
};

// A frame geometry as the caller hands it to setYUVsize: the sizes and the chroma layout.
struct FrameGeometry {
    int width, height, stride, scanline;
    INPUT_YUV_TYPE type;
};

inline void PrintTo(const FrameGeometry& l, std::ostream* os) {
    *os << l.width << "x" << l.height << " stride " << l.stride << " scanline " << l.scanline
        << " type " << l.type;
}

struct ChromaAt {
    size_t u, v;
};

// Where chroma sample (i, j) lives, counted from the start of the chroma data.
inline ChromaAt chromaAt(const FrameGeometry& l, int i, int j) {
    if (l.type == YV12) {
        // Plane rows hold two chroma rows side by side; the V plane comes first.
        const size_t v = static_cast<size_t>(j / 2) * l.stride + (j % 2) * (l.width / 2) + i;
        return {v + static_cast<size_t>(l.height / 4) * l.stride, v};
    }
    const size_t pair = static_cast<size_t>(j) * l.stride + 2 * i;
    return l.type == NV12 ? ChromaAt{pair, pair + 1} : ChromaAt{pair + 1, pair};
}

} // namespace karvex::test
