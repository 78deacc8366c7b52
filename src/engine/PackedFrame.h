#pragma once

#include "yuv/FramePlanes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the rows of a frame lie in the packed texture: each frame row takes `rowTexels` texels
// (four bytes each), `fold` consecutive frame rows share a texture row side by side, the Y rows
// start at texture row 0 and the chroma rows at `lumaRows`.
struct PackedLayout {
    int rowTexels;
    int lumaRows;
    int fold;
};

// Moves the visible bytes of a caller's frame into the packed texture and back, and no byte
// beyond them. Rows the GPU can take as they lie (a row stride that is a multiple of 4, chroma
// in interleaved pairs) are uploaded from and read back into the caller's memory; the last row
// of such a plane, after which the caller's memory may end, goes through a staging row. Other
// planes go through copies kept from frame to frame: rows of other strides, and chroma in
// separate planes interleaved into (V, U) pairs. The GPU works on whole 2 x 2 blocks of rows: a
// row it reads below the frame repeats the plane's last row, and is never written back.
class PackedFrame {
public:
    // Uploads the frame into the texture bound to GL_TEXTURE_2D and returns the order of the
    // chroma pairs there: true for (U, V), false for (V, U).
    bool upload(const karvex::FramePlanes& frame, const PackedLayout& layout);
    // Reads the frame uploaded last back from the bound framebuffer.
    void readBack(const karvex::FramePlanes& frame, const PackedLayout& layout);

private:
    enum class Source { InPlace, Copy, Interleaved };

    // One plane on its way: `rows` rows `pitch` bytes apart from `data` in the caller's memory,
    // of which the first `bytes` of each belong to the frame, in samples of `sampleBytes`;
    // row 0 lies in texture row `textureRow`.
    struct Plane {
        uint8_t* data = nullptr;
        size_t pitch = 0;
        int rows = 0;
        size_t bytes = 0;
        size_t sampleBytes = 1;
        int textureRow = 0;
        Source source = Source::InPlace;
        std::vector<uint8_t> copy;    // the rows of a copied plane
        std::vector<uint8_t> lastRow; // the last row of a plane used in place
    };

    // Uploads a plane whose rows lie in place or in its copy, `gpuRows` rows in all.
    void uploadPlane(Plane& plane, const PackedLayout& layout, int gpuRows);
    void readPlane(Plane& plane, const PackedLayout& layout);
    // Moves frame rows [0, count) of one plane, `pitch` bytes apart from `data`, into or out of
    // the texture.
    void uploadRows(const uint8_t* data, size_t pitch, int count, int textureRow,
                    const PackedLayout& layout);
    void readRows(uint8_t* data, size_t pitch, int count, int textureRow,
                  const PackedLayout& layout);
    // Bytes of a staged row: the texels of a frame row that hold visible bytes.
    size_t rowBytes() const;

    // Texels of a frame row that hold visible bytes.
    int visibleTexels = 0;
    Plane luma;
    Plane chroma;
};
