/*
 * Converts frames between video range and full range in place, with one table lookup per visible
 * byte. expand and compress differ only in the map they name; mapSamples fetches that map's luma
 * and chroma tables and walks the planes row by row.
 */
#include "gst/VideoRange.h"

#include "range/VideoRange.h"

#include <cstdint>

namespace karvex::gst::VideoRange {

namespace {

// Maps the visible samples of every plane: luma through one table, chroma through the other.
void mapSamples(GstVideoFrame& frame, karvex::VideoRange::Map map) {
    const uint8_t* luma = karvex::VideoRange::table(map, false);
    const uint8_t* chroma = karvex::VideoRange::table(map, true);
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    // Odd sizes round up: a 5 x 3 frame has 3 x 2 chroma samples, so its NV12 chroma rows are 6
    // bytes long.
    const int chromaWidth = (width + 1) / 2;
    const int chromaRows = (height + 1) / 2;
    // Two planes mean interleaved chroma; U and V share a table, so their order does not matter.
    const bool semiPlanar = GST_VIDEO_FRAME_N_PLANES(&frame) == 2;
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
        const uint8_t* table = plane == 0 ? luma : chroma;
        const int bytes = plane == 0 ? width : semiPlanar ? 2 * chromaWidth : chromaWidth;
        const int rows = plane == 0 ? height : chromaRows;
        auto* data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
        for (int r = 0; r < rows; ++r) {
            uint8_t* row = data + static_cast<size_t>(r) * stride;
            for (int x = 0; x < bytes; ++x) {
                row[x] = table[row[x]];
            }
        }
    }
}

} // namespace

bool isLimited(const GstVideoInfo& info) {
    // Caps with an unknown range count as not limited.
    return GST_VIDEO_INFO_COLORIMETRY(&info).range == GST_VIDEO_COLOR_RANGE_16_235;
}

void expand(GstVideoFrame& frame) {
    mapSamples(frame, karvex::VideoRange::Map::Expand);
}

void compress(GstVideoFrame& frame) {
    mapSamples(frame, karvex::VideoRange::Map::Compress);
}

} // namespace karvex::gst::VideoRange
