#pragma once

#include "KarvexRender.h"

#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace karvex::gst {

// How a mapped frame reaches the engine, decided from its plane pointers and strides.
enum class FrameForm {
    OneBuffer,  // Y and chroma lie as the engine reads one buffer: filtered in place
    TwoBuffers, // Y and chroma planes apart, each laid out as the engine reads it
    Staged,     // copied into a frame of the engine's layout and back
};

// A run of bytes beside the picture, from the start of a plane.
struct ByteSpan {
    size_t offset;
    size_t length;
};

class FrameLayout {
public:
    // The layout of a mapped NV12, NV21, YV12 or I420 frame.
    static FrameLayout of(const GstVideoFrame& frame);

    // The geometry handed to setYUVsize.
    bool sameGeometry(const FrameLayout& other) const;

    FrameForm form = FrameForm::Staged;
    // The engine's layout of the frame. Planar frames that the engine cannot read as they lie
    // (I420, and YV12 with odd widths, padded rows or a height that is not a multiple of 4,
    // whose last chroma rows the engine's YV12 arrangement has no room for) are staged as NV12,
    // which holds every chroma row.
    INPUT_YUV_TYPE type = NV12;
    bool planar = false; // YV12 or I420 in the caller's frame
    int uPlane = 1;      // the caller's planes of U and V (in NV12 and NV21, both plane 1)
    int vPlane = 1;
    bool limitedRange = false; // video range by the caps
    int width = 0;
    int height = 0;
    int stride = 0;   // of the engine's frame: the mapped one, or the staging frame
    int scanline = 0; // rows from the Y plane to the chroma; a staging frame's is even, so that
                      // its chroma holds every chroma row of an odd height
    // The bytes beside the picture that the engine writes back in the in-place forms (the
    // packed road reads back whole rows): kept around the call, so the caller's padding is
    // left as it was. From the Y plane and from the chroma plane.
    std::vector<ByteSpan> lumaPadding;
    std::vector<ByteSpan> chromaPadding;
};

} // namespace karvex::gst
