#include "gst/VideoRange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace karvex::gst::VideoRange {

namespace {

constexpr double kCodeMax = 255.0;
constexpr double kVideoBlack = 16.0;
constexpr double kVideoLumaSpan = 219.0;
constexpr double kVideoChromaSpan = 224.0;
constexpr double kChromaZero = 128.0;

using CodeTable = std::array<uint8_t, 256>;

template <typename Map> CodeTable makeTable(Map map) {
    CodeTable table{};
    for (int code = 0; code < 256; ++code) {
        table[code] = static_cast<uint8_t>(
            std::lround(std::clamp(map(static_cast<double>(code)), 0.0, kCodeMax)));
    }
    return table;
}

// Maps the visible samples of every plane: luma through one table, chroma through the other.
void mapSamples(GstVideoFrame& frame, const CodeTable& luma, const CodeTable& chroma) {
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const int chromaWidth = (width + 1) / 2;
    const int chromaRows = (height + 1) / 2;
    const bool semiPlanar = GST_VIDEO_FRAME_N_PLANES(&frame) == 2;
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
        const CodeTable& table = plane == 0 ? luma : chroma;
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
    return GST_VIDEO_INFO_COLORIMETRY(&info).range == GST_VIDEO_COLOR_RANGE_16_235;
}

void expand(GstVideoFrame& frame) {
    static const CodeTable luma =
        makeTable([](double code) { return (code - kVideoBlack) * kCodeMax / kVideoLumaSpan; });
    static const CodeTable chroma = makeTable([](double code) {
        return (code - kChromaZero) * kCodeMax / kVideoChromaSpan + kChromaZero;
    });
    mapSamples(frame, luma, chroma);
}

void compress(GstVideoFrame& frame) {
    static const CodeTable luma =
        makeTable([](double code) { return code * kVideoLumaSpan / kCodeMax + kVideoBlack; });
    static const CodeTable chroma = makeTable([](double code) {
        return (code - kChromaZero) * kVideoChromaSpan / kCodeMax + kChromaZero;
    });
    mapSamples(frame, luma, chroma);
}

} // namespace karvex::gst::VideoRange
