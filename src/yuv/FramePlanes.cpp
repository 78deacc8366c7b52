/*
 * Reduces each chroma layout to two start pointers with a pitch and a step, so that copying to and
 * from (V, U) rows needs no case per layout. The two factories fill in that description, row()
 * turns a chroma row number into an address, and interleaveChroma and deinterleaveChroma walk the
 * rows through it, handing each to a row copier. Gaps are filled on the way into the interleaved
 * rows; on the way back just the samples the frame carries are written.
 */
#include "yuv/FramePlanes.h"

#include "yuv/ChromaLayout.h"

#include <algorithm>
#include <cstring>

namespace karvex {
namespace {

// Bytes of a (V, U) pair in the engine's interleaved rows.
constexpr size_t kPairBytes = 2;

// The copies of one chroma row between the frame's samples and an interleaved row, with the
// sample steps known to the compiler for the layouts that have them.
template <unsigned kUStep, unsigned kVStep>
void gatherRow(const uint8_t* u, const uint8_t* v, uint8_t* pairs, unsigned columns) {
    for (unsigned i = 0; i < columns; ++i) {
        pairs[kPairBytes * i] = v[i * kVStep];
        pairs[kPairBytes * i + 1] = u[i * kUStep];
    }
}

template <unsigned kUStep, unsigned kVStep>
void scatterRow(const uint8_t* pairs, uint8_t* u, uint8_t* v, unsigned columns) {
    for (unsigned i = 0; i < columns; ++i) {
        v[i * kVStep] = pairs[kPairBytes * i];
        u[i * kUStep] = pairs[kPairBytes * i + 1];
    }
}

// Picks the copy loop by the two steps. Separate planes (1, 1) and interleaved ones (2, 2) get
// fixed steps; a mix such as 1 and 2 takes the general loop.
void gatherRowAnyStep(const ChromaPlane& u, const ChromaPlane& v, const uint8_t* uRow,
                      const uint8_t* vRow, uint8_t* pairs, unsigned columns) {
    if (u.step == 1 && v.step == 1) {
        gatherRow<1, 1>(uRow, vRow, pairs, columns);
    } else if (u.step == 2 && v.step == 2) {
        gatherRow<2, 2>(uRow, vRow, pairs, columns);
    } else {
        // The index is widened before the multiplication, so the product is not cut to 32 bits
        // where size_t is wider.
        for (unsigned i = 0; i < columns; ++i) {
            pairs[kPairBytes * i] = vRow[static_cast<size_t>(i) * v.step];
            pairs[kPairBytes * i + 1] = uRow[static_cast<size_t>(i) * u.step];
        }
    }
}

// The inverse of gatherRowAnyStep, with the same choice of loops. Bytes between the samples of a
// plane with a larger step are left as they are.
void scatterRowAnyStep(const ChromaPlane& u, const ChromaPlane& v, const uint8_t* pairs,
                       uint8_t* uRow, uint8_t* vRow, unsigned columns) {
    if (u.step == 1 && v.step == 1) {
        scatterRow<1, 1>(pairs, uRow, vRow, columns);
    } else if (u.step == 2 && v.step == 2) {
        scatterRow<2, 2>(pairs, uRow, vRow, columns);
    } else {
        for (unsigned i = 0; i < columns; ++i) {
            vRow[static_cast<size_t>(i) * v.step] = pairs[kPairBytes * i];
            uRow[static_cast<size_t>(i) * u.step] = pairs[kPairBytes * i + 1];
        }
    }
}

} // namespace

FramePlanes FramePlanes::ofLayout(INPUT_YUV_TYPE type, uint8_t* y, uint8_t* chroma, int width,
                                  int height, int stride) {
    FramePlanes frame;
    frame.frameWidth = width;
    frame.frameHeight = height;
    frame.y = y;
    frame.yPitch = static_cast<size_t>(stride);
    const unsigned w = static_cast<unsigned>(width);
    const unsigned h = static_cast<unsigned>(height);
    frame.rows = chroma::extractedRows(type, h);
    if (type == YV12) {
        frame.v = {chroma, frame.yPitch, 1};
        // With width, height and stride all 8, V takes two rows and U starts 16 bytes after it.
        // Chroma row 3 of either plane is then in plane row 1, 4 bytes in, at offset 12.
        frame.u = {chroma::Yv12::uPlane(chroma, h, static_cast<unsigned>(stride)), frame.yPitch, 1};
        frame.paired = true;
        frame.columns = w / 2;
        return frame;
    }
    // The pair of an odd last column serves that column alone, where the row has room for it.
    frame.columns = std::min((w + 1) / 2, static_cast<unsigned>(stride) / 2);
    // Can exceed the whole pairs counted in columns: width 5 with stride 5 gives 2 columns but 5
    // bytes, the fifth being half a pair. With stride 6 it is 3 columns and 6 bytes.
    frame.pairRowBytes = std::min<size_t>(kPairBytes * ((w + 1) / 2), frame.yPitch);
    const bool uFirst = type == NV12;
    frame.u = {uFirst ? chroma : chroma + 1, frame.yPitch, kPairBytes};
    frame.v = {uFirst ? chroma + 1 : chroma, frame.yPitch, kPairBytes};
    return frame;
}

FramePlanes FramePlanes::ofPlanes(int width, int height, uint8_t* y, size_t yPitch,
                                  const ChromaPlane& u, const ChromaPlane& v) {
    FramePlanes frame;
    frame.frameWidth = width;
    frame.frameHeight = height;
    frame.y = y;
    frame.yPitch = yPitch;
    frame.u = u;
    frame.v = v;
    frame.rows = chroma::chromaRows(static_cast<unsigned>(height));
    frame.columns = (static_cast<unsigned>(width) + 1) / 2;
    // Matters when the two planes turn out to be interleaved with each other. Nothing is clamped
    // to a pitch here, so the caller's rows must have room for all (width + 1) / 2 samples.
    frame.pairRowBytes = kPairBytes * frame.columns;
    return frame;
}

uint8_t* FramePlanes::row(const ChromaPlane& plane, unsigned r) const {
    if (paired) {
        return chroma::Yv12::planeRow(plane.data, r, static_cast<unsigned>(frameWidth),
                                      static_cast<unsigned>(plane.pitch));
    }
    return plane.data + static_cast<size_t>(r) * plane.pitch;
}

bool FramePlanes::interleaved(uint8_t*& first, size_t& pitch, size_t& rowBytes,
                              bool& uFirst) const {
    // Steps of 2 are not enough: the planes must also start exactly one byte apart and share a
    // pitch, or the bytes between the samples would not be the other plane's. The outputs stay
    // untouched when this fails.
    const bool pairs = !paired && u.step == kPairBytes && v.step == kPairBytes &&
                       u.pitch == v.pitch && (u.data + 1 == v.data || v.data + 1 == u.data);
    if (!pairs) {
        return false;
    }
    uFirst = u.data < v.data;
    first = uFirst ? u.data : v.data;
    pitch = u.pitch;
    rowBytes = pairRowBytes;
    return true;
}

void FramePlanes::interleaveChroma(uint8_t* dst, size_t pitch, unsigned pairs,
                                   unsigned count) const {
    // The destination may be smaller or larger than the frame's chroma, so both directions are
    // limited here and the rest is filled below.
    const unsigned carried = std::min(rows, count);
    const unsigned copied = std::min(columns, pairs);
    for (unsigned r = 0; r < carried; ++r) {
        uint8_t* out = dst + r * pitch;
        gatherRowAnyStep(u, v, row(u, r), row(v, r), out, copied);
        // Happens for a YV12 frame of width 1, where width / 2 is 0. One neutral pair gives the
        // loop below something to repeat.
        if (copied == 0 && pairs > 0) {
            std::memset(out, chroma::kNeutral, kPairBytes);
        }
        // Missing columns repeat the one before them.
        for (unsigned i = std::max(copied, 1u); i < pairs; ++i) {
            std::memcpy(out + kPairBytes * i, out + kPairBytes * (i - 1), kPairBytes);
        }
    }
    // Must come after the copying, since it repeats finished rows. A YV12 frame of height 6
    // carries 2 rows, so with a count of 3 the third repeats the second.
    chroma::fillMissingRows(dst, static_cast<unsigned>(pitch), kPairBytes * pairs, carried, count);
}

void FramePlanes::deinterleaveChroma(const uint8_t* src, size_t pitch, unsigned pairs) const {
    // With fewer pairs than columns, the frame's remaining samples keep their old values.
    const unsigned written = std::min(columns, pairs);
    // Walks all the frame's chroma rows with no row count to limit it, so `src` must hold at least
    // chromaRows() rows.
    for (unsigned r = 0; r < rows; ++r) {
        scatterRowAnyStep(u, v, src + r * pitch, row(u, r), row(v, r), written);
    }
}

} // namespace karvex
