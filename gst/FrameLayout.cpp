#include "gst/FrameLayout.h"

#include "gst/VideoRange.h"

#include <algorithm>

namespace karvex::gst {

namespace {

// The staging frame's stride: a multiple of 4 spares the packed road its padded copy.
int stagingStride(int width) {
    return (width + 3) / 4 * 4;
}

// Every byte of the first `length` bytes from a plane start that lies outside the picture's
// `visibleRows` rows of `visibleBytes` bytes, rows `stride` bytes apart.
std::vector<ByteSpan> paddingOf(size_t length, int stride, int visibleBytes, int visibleRows) {
    std::vector<ByteSpan> spans;
    const size_t rowBytes = static_cast<size_t>(stride);
    for (size_t row = 0; row * rowBytes < length; ++row) {
        const size_t start = row * rowBytes;
        const size_t end = std::min(start + rowBytes, length);
        const size_t visible = row < static_cast<size_t>(visibleRows) ? visibleBytes : 0;
        if (start + visible < end) {
            spans.push_back({start + visible, end - start - visible});
        }
    }
    return spans;
}

} // namespace

FrameLayout FrameLayout::of(const GstVideoFrame& frame) {
    FrameLayout layout;
    layout.limitedRange = VideoRange::isLimited(frame.info);
    layout.width = GST_VIDEO_FRAME_WIDTH(&frame);
    layout.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const int w = layout.width;
    const int h = layout.height;
    const int s = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto* y = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const auto* chroma = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
    const ptrdiff_t chromaOffset = chroma - y;

    // Both in-place forms need one stride for every row; the engine reads the chroma rows
    // of YV12 as pairs of plane rows, so there the planes must be tight and the V plane a
    // whole number of row pairs (height a multiple of 4) ahead of the U plane.
    bool inPlace = false;
    int visibleChromaBytes = 0;
    switch (GST_VIDEO_FRAME_FORMAT(&frame)) {
    case GST_VIDEO_FORMAT_NV12:
    case GST_VIDEO_FORMAT_NV21:
        layout.type = GST_VIDEO_FRAME_FORMAT(&frame) == GST_VIDEO_FORMAT_NV12 ? NV12 : NV21;
        visibleChromaBytes = 2 * ((w + 1) / 2);
        inPlace = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1) == s && s >= visibleChromaBytes;
        break;
    case GST_VIDEO_FORMAT_YV12: {
        layout.type = YV12;
        layout.planar = true;
        layout.vPlane = 1;
        layout.uPlane = 2;
        const auto* u = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2));
        visibleChromaBytes = s;
        inPlace = s == w && w % 2 == 0 && h % 4 == 0 &&
                  GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1) == s / 2 &&
                  GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2) == s / 2 &&
                  u - chroma == static_cast<ptrdiff_t>(h / 4) * s;
        break;
    }
    default: // I420
        layout.planar = true;
        layout.uPlane = 1;
        layout.vPlane = 2;
        break;
    }

    if (!inPlace) {
        layout.form = FrameForm::Staged;
        if (layout.planar) {
            layout.type = NV12;
        }
        layout.stride = stagingStride(w);
        layout.scanline = h + h % 2;
        return layout;
    }
    layout.stride = s;
    // The engine reads scanline / 2 chroma rows, which the chroma plane holds only while the
    // scanline stays within one row of the height.
    const bool contiguous = chromaOffset >= 0 && chromaOffset % s == 0 &&
                            (chromaOffset / s == h || chromaOffset / s == h + 1);
    size_t lumaBytes = 0;
    size_t chromaBytes = 0;
    if (contiguous) {
        layout.form = FrameForm::OneBuffer;
        layout.scanline = static_cast<int>(chromaOffset / s);
        lumaBytes = static_cast<size_t>(s) * layout.scanline;
        chromaBytes = static_cast<size_t>(s) * (layout.scanline * 3 / 2) - lumaBytes;
    } else {
        // The two-buffer form copies stride * height bytes of Y and half as many of chroma.
        layout.form = FrameForm::TwoBuffers;
        layout.scanline = h;
        lumaBytes = static_cast<size_t>(s) * h;
        chromaBytes = lumaBytes / 2;
    }
    layout.lumaPadding = paddingOf(lumaBytes, s, w, h);
    layout.chromaPadding = paddingOf(chromaBytes, s, visibleChromaBytes, (h + 1) / 2);
    return layout;
}

bool FrameLayout::sameGeometry(const FrameLayout& other) const {
    return type == other.type && width == other.width && height == other.height &&
           stride == other.stride && scanline == other.scanline;
}

} // namespace karvex::gst
