/*
 * Moves 4:2:0 frames between the engine's padded buffer layouts and RGB images, raw files and
 * tightly packed planar samples. checkGeometry() guards the ways a frame gets its shape here, and
 * uOffset() and vOffset() hold the knowledge of where each layout keeps its chroma. The RGB and
 * raw file paths check their input and report errors, while fromPlanar(), toPlanar() and
 * mapRange() check nothing and rely on a frame already shaped, for instance by reshape(). Range
 * mapping happens during the row copies through lookup tables, with separate ones for luma and
 * chroma.
 */
#include "imageio/YuvFrame.h"

#include "imageio/FileBytes.h"
#include "range/VideoRange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace karvex::tools {

namespace {

// 2147483648 bytes; a frame of exactly this size still passes.
constexpr size_t kMaxFrameBytes = size_t(1) << 31;
constexpr double kCodeMax = 255.0;
constexpr double kChromaCentre = 0.5;

// RGB to YUV, full range.
constexpr double kYr = 0.299, kYg = 0.587, kYb = 0.114;
// The three U factors sum to zero, and so do the V factors below, so a grey pixel has no chroma
// beyond the centre. For black, 0.5 * 255 = 127.5 is stored as 128.
constexpr double kUr = -0.1687, kUg = -0.3313, kUb = 0.5;
constexpr double kVr = 0.5, kVg = -0.4187, kVb = -0.0813;
// YUV to RGB, full range.
constexpr double kRv = 1.370705;
constexpr double kGv = 0.698001, kGu = 0.337633;
constexpr double kBu = 1.732446;

double toUnit(uint8_t code) {
    return code / kCodeMax;
}

// Clamping comes first because strong chroma can push a converted channel below 0 or above 1, and
// such a value would wrap in the cast to a byte.
uint8_t toCode(double value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * kCodeMax));
}

std::string geometryText(int width, int height, int stride, int scanline) {
    return std::to_string(width) + "x" + std::to_string(height) + " with stride " +
           std::to_string(stride) + " and scanline " + std::to_string(scanline);
}

} // namespace

// The scanline is halved before multiplying, so an odd one rounds down: stride 8 and scanline 5
// give 8 * (5 + 2) = 56 bytes. The casts to size_t keep the product out of int arithmetic.
size_t YuvFrame::frameSize(int stride, int scanline) {
    if (stride <= 0 || scanline <= 0) {
        return 0;
    }
    return size_t(stride) * (size_t(scanline) + size_t(scanline) / 2);
}

// The tests build on each other: once the size is at least 2 x 2 and stride and scanline are no
// smaller, frameSize() cannot return its 0 for bad input. `error` is set only on refusal.
bool YuvFrame::checkGeometry(INPUT_YUV_TYPE layout, int width, int height, int stride, int scanline,
                             std::string& error) {
    const std::string geometry = geometryText(width, height, stride, scanline);
    if (layout != NV21 && layout != NV12 && layout != YV12) {
        error = "unknown YUV layout " + std::to_string(static_cast<int>(layout));
    } else if (width < 2 || height < 2) {
        error = "frame " + geometry + ": a frame needs at least 2 x 2 pixels";
    } else if (stride < width || scanline < height) {
        error = "frame " + geometry + ": stride below width or scanline below height";
    } else if (layout == YV12 && height % 4 != 0) {
        error = "frame " + geometry + ": a YV12 frame needs a height that is a multiple of 4";
    } else if (frameSize(stride, scanline) > kMaxFrameBytes) {
        error = "frame " + geometry + ": the frame is too large";
    } else {
        return true;
    }
    return false;
}

// The geometry and `bytes` are public and can be changed separately, so both are checked again
// before the buffer is read or written out whole.
bool YuvFrame::checkSelf(std::string& error) const {
    if (!checkGeometry(layout, width, height, stride, scanline, error)) {
        return false;
    }
    if (bytes.size() != frameSize(stride, scanline)) {
        error = "frame " + geometryText(width, height, stride, scanline) + " holds " +
                std::to_string(bytes.size()) + " bytes instead of " +
                std::to_string(frameSize(stride, scanline));
        return false;
    }
    return true;
}

// NV12 stores each pair as U, V and NV21 as V, U, which is the + 1 here. Row and column are not
// checked against the frame.
size_t YuvFrame::uOffset(int row, int column) const {
    const size_t chromaStart = size_t(stride) * size_t(scanline);
    switch (layout) {
    case NV12:
        return chromaStart + size_t(row) * stride + 2 * size_t(column);
    case NV21:
        return chromaStart + size_t(row) * stride + 2 * size_t(column) + 1;
    case YV12:
        break;
    }
    // The V plane has height / 2 chroma rows, two to a buffer row, and so fills height / 4 buffer
    // rows; the same position in the U plane lies that much later.
    return vOffset(row, column) + size_t(height / 4) * stride;
}

// For YV12 at 8 x 8 with stride and scanline 8, chroma starts at 64. V of row 3, column 1 is at 64
// + 1 * 8 + 1 * 4 + 1 = 77, and its U is two buffer rows on, at 93 of 96 bytes.
size_t YuvFrame::vOffset(int row, int column) const {
    const size_t chromaStart = size_t(stride) * size_t(scanline);
    switch (layout) {
    case NV12:
        return chromaStart + size_t(row) * stride + 2 * size_t(column) + 1;
    case NV21:
        return chromaStart + size_t(row) * stride + 2 * size_t(column);
    case YV12:
        break;
    }
    // Each YV12 plane row holds chroma rows 2k and 2k + 1 side by side.
    return chromaStart + size_t(row / 2) * stride + size_t(row % 2) * size_t(width / 2) +
           size_t(column);
}

// All checks come before adopt(), so a refused image leaves the frame as it was.
bool YuvFrame::fromRgb(const RgbImage& image, INPUT_YUV_TYPE newLayout, int newStride,
                       int newScanline, uint8_t padding, std::string& error) {
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 3) {
        error = "the RGB image's pixel count does not match its size";
        return false;
    }
    if (!checkGeometry(newLayout, image.width, image.height, newStride, newScanline, error)) {
        return false;
    }
    // The new buffer starts out as all padding, so the loops below need to write visible samples
    // only. From here on width, height and stride are the new ones.
    adopt(newLayout, image.width, image.height, newStride, newScanline,
          std::vector<uint8_t>(frameSize(newStride, newScanline), padding));

    auto pixel = [&image](int x, int row) {
        return image.pixels.data() + (size_t(row) * size_t(image.width) + size_t(x)) * 3;
    };
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* rgb = pixel(x, row);
            bytes[size_t(row) * stride + x] =
                toCode(kYr * toUnit(rgb[0]) + kYg * toUnit(rgb[1]) + kYb * toUnit(rgb[2]));
        }
    }
    // With a width of 5 this covers two chroma columns, made from pixel columns 0 to 3; column 4
    // adds nothing to the chroma.
    for (int row = 0; row < height / 2; ++row) {
        for (int column = 0; column < width / 2; ++column) {
            double r = 0.0, g = 0.0, b = 0.0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t* rgb = pixel(2 * column + dx, 2 * row + dy);
                    // Each of the four pixels adds a quarter, so the sums end as averages in 0 to
                    // 1, and rounding happens once, in toCode().
                    r += toUnit(rgb[0]) / 4.0;
                    g += toUnit(rgb[1]) / 4.0;
                    b += toUnit(rgb[2]) / 4.0;
                }
            }
            bytes[uOffset(row, column)] = toCode(kUr * r + kUg * g + kUb * b + kChromaCentre);
            bytes[vOffset(row, column)] = toCode(kVr * r + kVg * g + kVb * b + kChromaCentre);
        }
    }
    return true;
}

bool YuvFrame::toRgb(RgbImage& image, std::string& error) const {
    if (!checkSelf(error)) {
        return false;
    }
    // Built apart from `image`, which is replaced only once the conversion is complete.
    RgbImage converted;
    converted.width = width;
    converted.height = height;
    converted.pixels.resize(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; ++row) {
        // With a height of 5, row 4 would ask for chroma row 2, but only 0 and 1 exist, so it
        // takes 1. The minimum size of 2 keeps the limit from going below 0.
        const int chromaRow = std::min(row / 2, height / 2 - 1);
        for (int x = 0; x < width; ++x) {
            const int chromaColumn = std::min(x / 2, width / 2 - 1);
            const double luma = toUnit(bytes[size_t(row) * stride + x]);
            const double u = toUnit(bytes[uOffset(chromaRow, chromaColumn)]) - kChromaCentre;
            const double v = toUnit(bytes[vOffset(chromaRow, chromaColumn)]) - kChromaCentre;
            uint8_t* rgb = converted.pixels.data() + (size_t(row) * width + x) * 3;
            rgb[0] = toCode(luma + kRv * v);
            rgb[1] = toCode(luma - kGv * v - kGu * u);
            rgb[2] = toCode(luma + kBu * u);
        }
    }
    image = std::move(converted);
    return true;
}

bool YuvFrame::readRaw(const std::string& path, INPUT_YUV_TYPE newLayout, int newWidth,
                       int newHeight, int newStride, int newScanline, std::string& error) {
    // Checked before the file is read, so a bad geometry costs no I/O. The frame keeps its old
    // content until adopt() at the end.
    if (!checkGeometry(newLayout, newWidth, newHeight, newStride, newScanline, error)) {
        return false;
    }
    std::vector<uint8_t> content;
    if (!FileBytes::read(path, content, error)) {
        return false;
    }
    const size_t expected = frameSize(newStride, newScanline);
    // Raw files carry no header, so their size is the one sign that the given geometry fits; both
    // shorter and longer files are refused.
    if (content.size() != expected) {
        error = path + ": " + std::to_string(content.size()) + " bytes, but a frame " +
                geometryText(newWidth, newHeight, newStride, newScanline) + " takes " +
                std::to_string(expected);
        return false;
    }
    adopt(newLayout, newWidth, newHeight, newStride, newScanline, std::move(content));
    return true;
}

// Checks nothing: callers must have passed the geometry through checkGeometry() and must give
// exactly frameSize() bytes.
void YuvFrame::adopt(INPUT_YUV_TYPE newLayout, int newWidth, int newHeight, int newStride,
                     int newScanline, std::vector<uint8_t> newBytes) {
    layout = newLayout;
    width = newWidth;
    height = newHeight;
    stride = newStride;
    scanline = newScanline;
    bytes = std::move(newBytes);
}

bool YuvFrame::writeRaw(const std::string& path, std::string& error) const {
    return checkSelf(error) && FileBytes::write(path, bytes, error);
}

} // namespace karvex::tools

namespace karvex::tools {

namespace {

// The table of `map`, or none.
const uint8_t* tableOf(YuvFrame::RangeMap map, bool chroma) {
    // Null tells the row helpers below to copy samples unchanged.
    if (map == YuvFrame::RangeMap::None) {
        return nullptr;
    }
    return VideoRange::table(map == YuvFrame::RangeMap::Expand ? VideoRange::Map::Expand
                                                               : VideoRange::Map::Compress,
                             chroma);
}

// With a table, `to` and `from` may be the same row, since each byte is read before it is
// overwritten; mapRange() uses this. Without one, memcpy requires that they do not overlap.
void copyRow(uint8_t* to, const uint8_t* from, size_t count, const uint8_t* table) {
    if (!table) {
        std::memcpy(to, from, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        to[i] = table[from[i]];
    }
}

// `count` is in pairs, so 2 * count bytes are written. One table serves both inputs because U and
// V share the chroma mapping.
void interleaveRow(uint8_t* to, const uint8_t* first, const uint8_t* second, size_t count,
                   const uint8_t* table) {
    if (!table) {
        for (size_t i = 0; i < count; ++i) {
            to[2 * i] = first[i];
            to[2 * i + 1] = second[i];
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        to[2 * i] = table[first[i]];
        to[2 * i + 1] = table[second[i]];
    }
}

// Undoes interleaveRow(): `first` gets the even bytes of `from` and `second` the odd ones.
void deinterleaveRow(uint8_t* first, uint8_t* second, const uint8_t* from, size_t count,
                     const uint8_t* table) {
    if (!table) {
        for (size_t i = 0; i < count; ++i) {
            first[i] = from[2 * i];
            second[i] = from[2 * i + 1];
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        first[i] = table[from[2 * i]];
        second[i] = table[from[2 * i + 1]];
    }
}

// Samples [count, total) of a row repeat its sample count - 1, `step` bytes apart.
void repeatLast(uint8_t* row, size_t count, size_t total, size_t step) {
    // `count` must be at least 1, or the source index would fall before the row. With count 3,
    // total 4 and step 2, byte 6 becomes a copy of byte 4. When `total` is not above `count`,
    // nothing is written.
    for (size_t i = count; i < total; ++i) {
        row[i * step] = row[(count - 1) * step];
    }
}

// Widened before adding 1, so the largest int does not overflow.
size_t roundUpHalf(int size) {
    return (static_cast<size_t>(size) + 1) / 2;
}

} // namespace

// For 5 x 3 this is 15 luma bytes plus two planes of 3 x 2, 27 in all.
size_t YuvFrame::planarSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return size_t(width) * size_t(height) + 2 * roundUpHalf(width) * roundUpHalf(height);
}

// A refused geometry leaves the frame unchanged. When the size does change, resize() keeps the
// leading bytes, which now sit at other rows and columns, so the frame is meant to be filled
// afterwards.
bool YuvFrame::reshape(INPUT_YUV_TYPE newLayout, int newWidth, int newHeight, int newStride,
                       int newScanline, std::string& error) {
    if (!checkGeometry(newLayout, newWidth, newHeight, newStride, newScanline, error)) {
        return false;
    }
    layout = newLayout;
    width = newWidth;
    height = newHeight;
    stride = newStride;
    scanline = newScanline;
    bytes.resize(frameSize(stride, scanline));
    return true;
}

// The frame must already have a valid geometry and buffer, and `planar` must hold planarSize()
// bytes of a size of at least 1 x 1. Each visible row is copied, extended and padded in turn, luma
// first.
void YuvFrame::fromPlanar(const uint8_t* planar, int planarWidth, int planarHeight, RangeMap map,
                          uint8_t padding) {
    const uint8_t* lumaTable = tableOf(map, false);
    const uint8_t* chromaTable = tableOf(map, true);
    const size_t lumaWidth = std::min(planarWidth, width);
    for (int row = 0; row < height; ++row) {
        uint8_t* to = bytes.data() + size_t(row) * size_t(stride);
        // With 6 planar rows and a frame height of 8, rows 6 and 7 both read row 5.
        const int from = std::min(row, planarHeight - 1);
        copyRow(to, planar + size_t(from) * size_t(planarWidth), lumaWidth, lumaTable);
        repeatLast(to, lumaWidth, size_t(width), 1);
        // The subtraction cannot go negative, as checkGeometry() refuses a stride below the width;
        // the same holds for the scanline below.
        std::memset(to + width, padding, size_t(stride - width));
    }
    std::memset(bytes.data() + size_t(height) * size_t(stride), padding,
                size_t(scanline - height) * size_t(stride));

    const size_t chromaWidth = size_t(width / 2);
    const size_t chromaRows = size_t(height / 2);
    const size_t chromaBytes = size_t(stride) * size_t(scanline / 2);
    // Chroma padding is filled first and the samples written over it, which spares working out
    // where the gaps are in each layout. If the samples fill the area exactly the fill is skipped:
    // 640 x 480 without padding has 2 * 320 * 240 = 640 * 240 bytes.
    if (2 * chromaWidth * chromaRows != chromaBytes) {
        std::memset(chroma(), padding, chromaBytes);
    }
    const size_t planarChromaWidth = roundUpHalf(planarWidth);
    const size_t planarChromaRows = roundUpHalf(planarHeight);
    const uint8_t* uPlane = planar + size_t(planarWidth) * size_t(planarHeight);
    const uint8_t* vPlane = uPlane + planarChromaWidth * planarChromaRows;
    // The planar side rounds odd sizes up and the frame rounds them down. At width 5 on both
    // sides, planar rows hold 3 samples and the frame takes 2; a frame of width 6 takes all 3.
    const size_t count = std::min(chromaWidth, planarChromaWidth);
    for (size_t row = 0; row < chromaRows; ++row) {
        // Rows past the planar chroma read its last row again, as for luma.
        const size_t from = std::min(row, planarChromaRows - 1) * planarChromaWidth;
        const uint8_t* u = uPlane + from;
        const uint8_t* v = vPlane + from;
        if (layout == YV12) {
            uint8_t* vRow = bytes.data() + vOffset(int(row), 0);
            uint8_t* uRow = bytes.data() + uOffset(int(row), 0);
            copyRow(vRow, v, count, chromaTable);
            copyRow(uRow, u, count, chromaTable);
            repeatLast(vRow, count, chromaWidth, 1);
            repeatLast(uRow, count, chromaWidth, 1);
        } else {
            uint8_t* pairs = chroma() + row * size_t(stride);
            const bool vFirst = layout == NV21;
            interleaveRow(pairs, vFirst ? v : u, vFirst ? u : v, count, chromaTable);
            // U and V are extended separately, 2 bytes apart; a step of 1 would copy one kind of
            // sample into the other's place.
            repeatLast(pairs, count, chromaWidth, 2);
            repeatLast(pairs + 1, count, chromaWidth, 2);
        }
    }
}

// Luma rows are copied at the full planar width without a limit, so planarWidth and planarHeight
// must not exceed the frame's own. `planar` needs room for planarSize() bytes.
void YuvFrame::toPlanar(uint8_t* planar, int planarWidth, int planarHeight, RangeMap map) const {
    const uint8_t* lumaTable = tableOf(map, false);
    const uint8_t* chromaTable = tableOf(map, true);
    for (int row = 0; row < planarHeight; ++row) {
        copyRow(planar + size_t(row) * size_t(planarWidth),
                bytes.data() + size_t(row) * size_t(stride), size_t(planarWidth), lumaTable);
    }
    const size_t chromaWidth = size_t(width / 2);
    const size_t chromaRows = size_t(height / 2);
    const size_t planarChromaWidth = roundUpHalf(planarWidth);
    const size_t planarChromaRows = roundUpHalf(planarHeight);
    uint8_t* uPlane = planar + size_t(planarWidth) * size_t(planarHeight);
    uint8_t* vPlane = uPlane + planarChromaWidth * planarChromaRows;
    const size_t count = std::min(chromaWidth, planarChromaWidth);
    for (size_t row = 0; row < planarChromaRows; ++row) {
        // At height 5 the planar side wants 3 chroma rows and the frame has 2, so the third
        // repeats row 1.
        const int from = int(std::min(row, chromaRows - 1));
        uint8_t* u = uPlane + row * planarChromaWidth;
        uint8_t* v = vPlane + row * planarChromaWidth;
        if (layout == YV12) {
            copyRow(v, bytes.data() + vOffset(from, 0), count, chromaTable);
            copyRow(u, bytes.data() + uOffset(from, 0), count, chromaTable);
        } else {
            const uint8_t* pairs = chroma() + size_t(from) * size_t(stride);
            const bool vFirst = layout == NV21;
            // The destinations are swapped for NV21, so its leading V bytes land in the V plane.
            deinterleaveRow(vFirst ? v : u, vFirst ? u : v, pairs, count, chromaTable);
        }
        // Fills the extra column of an odd width: at 5, two samples come from the frame and the
        // third repeats the second.
        repeatLast(u, count, planarChromaWidth, 1);
        repeatLast(v, count, planarChromaWidth, 1);
    }
}

void YuvFrame::mapRange(RangeMap map) {
    // Returning here is needed as well as quick: without a table, copyRow() would call memcpy with
    // the same row as source and destination.
    if (map == RangeMap::None) {
        return;
    }
    const uint8_t* lumaTable = tableOf(map, false);
    const uint8_t* chromaTable = tableOf(map, true);
    for (int row = 0; row < height; ++row) {
        uint8_t* samples = bytes.data() + size_t(row) * size_t(stride);
        // Stops at the visible width, so padding bytes keep their values.
        copyRow(samples, samples, size_t(width), lumaTable);
    }
    const size_t chromaWidth = size_t(width / 2);
    for (int row = 0; row < height / 2; ++row) {
        if (layout == YV12) {
            uint8_t* v = bytes.data() + vOffset(row, 0);
            uint8_t* u = bytes.data() + uOffset(row, 0);
            copyRow(v, v, chromaWidth, chromaTable);
            copyRow(u, u, chromaWidth, chromaTable);
        } else {
            uint8_t* pairs = chroma() + size_t(row) * size_t(stride);
            // U and V go through the same table, so the pairs need no separating and their order
            // does not matter. At an odd width the last visible byte of the row belongs to no pair
            // and is left out.
            copyRow(pairs, pairs, 2 * chromaWidth, chromaTable);
        }
    }
}

} // namespace karvex::tools
