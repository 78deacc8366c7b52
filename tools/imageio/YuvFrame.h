#pragma once

#include "imageio/ImageFile.h"

#include "KarvexRender.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace karvex::tools {

// A camera-style YUV 4:2:0 frame in one buffer, as the engine receives it: `scanline` rows of
// `stride` bytes hold the Y plane, the chroma follows at stride * scanline and takes
// stride * (scanline / 2) bytes. Only the visible area is meaningful; every other byte is
// padding.
//
// Chroma covers width / 2 x height / 2 samples (halving rounds down), as in the engine, so with
// an odd width the last column and with an odd height the last row carry luma only; converting
// back, they take the chroma of their left or upper neighbour. The YV12 arrangement keeps two
// chroma rows per plane row (V plane first, U plane height / 4 rows later) and so needs a height
// that is a multiple of 4; other heights are refused.
//
// The conversions use full-range constants with chroma centred at 0.5 and round to the nearest
// code value; the chroma of a 2x2 block is converted from the average of its four pixels.
class YuvFrame {
public:
    INPUT_YUV_TYPE layout = NV21;
    int width = 0;
    int height = 0;
    int stride = 0;
    int scanline = 0;
    std::vector<uint8_t> bytes;

    // Bytes of a frame of this geometry: stride * (scanline + scanline / 2).
    static size_t frameSize(int stride, int scanline);
    // Sizes below 2 x 2, a stride below the width, a scanline below the height, a YV12 height
    // that is not a multiple of 4, an unknown layout or a frame beyond 2 GiB are refused.
    static bool checkGeometry(INPUT_YUV_TYPE layout, int width, int height, int stride,
                              int scanline, std::string& error);

    // Fills the whole buffer with `padding`, then writes the visible Y and chroma samples.
    bool fromRgb(const RgbImage& image, INPUT_YUV_TYPE layout, int stride, int scanline,
                 uint8_t padding, std::string& error);
    bool toRgb(RgbImage& image, std::string& error) const;

    // Raw frame files hold exactly frameSize(stride, scanline) bytes.
    bool readRaw(const std::string& path, INPUT_YUV_TYPE layout, int width, int height, int stride,
                 int scanline, std::string& error);
    bool writeRaw(const std::string& path, std::string& error) const;

    // Planar 4:2:0 as YUV4MPEG2, ffmpeg's yuv420p and most video tools carry it: the Y plane,
    // then the U and the V plane of (width + 1) / 2 x (height + 1) / 2 samples (an odd size
    // rounds the chroma up), every row tightly packed.
    static size_t planarSize(int width, int height);

    // What the plane copies do to the samples on the way: nothing, video range (luma 16 to 235,
    // chroma 16 to 240) to the full range the engine works in, or back. Codes outside video
    // range clamp to its ends; every video-range code survives the way there and back.
    enum class RangeMap { None, Expand, Compress };

    // Gives the frame a checked geometry and a buffer of its size; the bytes stay as they were
    // when the size does not change.
    bool reshape(INPUT_YUV_TYPE newLayout, int newWidth, int newHeight, int newStride,
                 int newScanline, std::string& error);
    // Fills the frame from planar 4:2:0 of planarWidth x planarHeight, which may be smaller
    // than the frame by an odd column or a few rows: the frame's rows and columns beyond it
    // repeat its last ones. Padding bytes get `padding`.
    void fromPlanar(const uint8_t* planar, int planarWidth, int planarHeight, RangeMap map,
                    uint8_t padding);
    // Writes planar 4:2:0 of planarWidth x planarHeight, at most the frame's size: the frame
    // cropped to it.
    void toPlanar(uint8_t* planar, int planarWidth, int planarHeight, RangeMap map) const;
    // Maps the visible samples in place.
    void mapRange(RangeMap map);

    uint8_t* y() { return bytes.data(); }
    uint8_t* chroma() { return bytes.data() + size_t(stride) * size_t(scanline); }
    const uint8_t* y() const { return bytes.data(); }
    const uint8_t* chroma() const { return bytes.data() + size_t(stride) * size_t(scanline); }

    // Byte offsets, from the buffer start, of the U and V samples of chroma row `row` and
    // column `column` in this frame's layout.
    size_t uOffset(int row, int column) const;
    size_t vOffset(int row, int column) const;

private:
    bool checkSelf(std::string& error) const;
    // Takes a checked geometry and gives the frame `bytes`.
    void adopt(INPUT_YUV_TYPE newLayout, int newWidth, int newHeight, int newStride,
               int newScanline, std::vector<uint8_t> newBytes);
};

} // namespace karvex::tools
