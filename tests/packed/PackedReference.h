#pragma once

#include "KarvexRender.h"
#include "YuvReference.h"
#include "state/KvRenderState.h"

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
    // The grain's mipmap levels, level 0 first; levels beyond the last given read the last. The
    // grain's jitter is hashed in double precision, which no implementation matches: the grains
    // of reference runs are flat within each level, where the jitter cannot show.
    std::vector<RgbaImage> grain;
    RgbaImage overlay;
};

// The bytes the packed program may give: lo and hi differ where the vignette's dither moves a
// byte, since each implementation computes its hash differently; the reference takes both ends
// of the hash's range.
struct PackedBounds {
    std::vector<uint8_t> lo, hi;
    // How far `value` lies outside the bounds of byte i (0 inside them).
    int distance(size_t i, int value) const;
};

// A smooth look of edge n with cross-channel mixing, so that every lookup step shows, as the
// bytes of a table file.
std::vector<uint8_t> makeLook(int n);

// The packed program's per-texel procedure in double precision, applied to a padded frame of
// `paddedStride` bytes per row and scanline * 3 / 2 rows (both as the engine stores them, so
// folded when the state says so), with the grain read trilinearly at the level GL derives from
// the grain coordinates of neighbouring texels. Returns the bounds of the filtered bytes in the
// same layout.
PackedBounds packedReference(const std::vector<uint8_t>& frame, int paddedStride, int scanline,
                             INPUT_YUV_TYPE type, const KvRenderState& state,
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
// A grain image of the size initGrain reads (1024 x 1024, RGBA) with texture in all four
// channels, so that the grain's size and roughness mixes show; the seed varies it.
std::vector<uint8_t> makeGrainImage(unsigned int seed = 2654435761u);

} // namespace karvex::test
