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
    INPUT_YUV_TYPE type = NV12;
    bool chromaSwapped = false; // I420: U before V, the engine's YV12 has V first
    int width = 0;
    int height = 0;
    int stride = 0;   // of the engine's frame: the mapped one, or the staging frame
    int scanline = 0; // rows from the Y plane to the chroma
    // The bytes beside the picture that the engine writes back in the in-place forms (the
    // packed road reads back whole rows): kept around the call, so the caller's padding is
    // left as it was. From the Y plane and from the chroma plane.
    std::vector<ByteSpan> lumaPadding;
    std::vector<ByteSpan> chromaPadding;
};

} // namespace karvex::gst
