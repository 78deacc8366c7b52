#pragma once

#include "KarvexRender.h"
#include "YuvReference.h"
#include "engine/KvRenderState.h"

#include <cstdint>
#include <vector>

namespace karvex::test {

// An RGBA8 image as the packed program samples it.
struct RgbaImage {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct PackedTextures {
    RgbaImage lut; // n * n x n
    RgbaImage grain;
    RgbaImage overlay;
};

// A smooth look of edge n with cross-channel mixing, so that every lookup step shows, as the
// bytes of a table file.
std::vector<uint8_t> makeLook(int n);

// The packed program's per-texel procedure in double precision, applied to a padded frame of
// `paddedStride` bytes per row and scanline * 3 / 2 rows (both as the engine stores them, so
// folded when the state says so). Returns the filtered bytes of the same layout.
std::vector<uint8_t> packedReference(const std::vector<uint8_t>& frame, int paddedStride,
                                     int scanline, INPUT_YUV_TYPE type, const KvRenderState& state,
                                     const PackedTextures& textures);

// A caller's one-buffer frame as setYUVsize describes it.
struct FrameShape {
    INPUT_YUV_TYPE type;
    int width, height, stride, scanline;
};

// The rows of the packed texture that the engine uploads for a frame, `rowBytes` bytes each: the
// Y rows from row 0, the chroma rows from row `chromaRow` as interleaved pairs (a YV12 frame's
// in (V, U) order); each plane's rows down to a multiple of `rowBlock` repeat its last row (the
// last chroma row a YV12 frame has room for, neutral chroma when it has none); the bytes beside
// the picture are 0.
std::vector<uint8_t> packedInput(const std::vector<uint8_t>& frame, const FrameShape& shape,
                                 int rowBytes, int chromaRow, int rowBlock);
// Whether byte `column` of texture row `row` of that layout holds a visible byte of the frame.
bool isVisible(const FrameShape& shape, int row, int column, int chromaRow);

// The photo repeated down to the requested height.
RgbPicture tiledPicture(const RgbPicture& photo, int width, int height);
// A gradient overlay: warm towards the right, brighter towards the bottom.
std::vector<uint8_t> makeOverlay(int width, int height);

} // namespace karvex::test
