/*
 * Checks YuvFrame's conversions between RGB, planar 4:2:0 and the NV21, NV12 and YV12 layouts
 * against formulas and sample offsets worked out separately here. The parameterized tests take a
 * geometry, fill a frame, and look up each sample through referenceChromaOffset(). Two of them
 * also mark the visited bytes in a map, so that whatever stays unmarked must still hold the
 * padding value. The plain tests cover raw files, refused geometries and the maps between full and
 * video range.
 */
#include "imageio/YuvFrame.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using karvex::test::TempFolder;
using karvex::tools::ImageFile;
using karvex::tools::RgbImage;
using karvex::tools::YuvFrame;

namespace {

// The full-range conversion, chroma centred at 0.5, in double precision.
struct Yuv {
    double y, u, v;
};

// Takes r, g and b in 0 to 1. The weights of each chroma row sum to zero, so a grey pixel gives u
// = v = 0.5 whatever its brightness.
Yuv referenceToYuv(double r, double g, double b) {
    return {0.299 * r + 0.587 * g + 0.114 * b, -0.1687 * r - 0.3313 * g + 0.5 * b + 0.5,
            0.5 * r - 0.4187 * g - 0.0813 * b + 0.5};
}

// Results may leave 0 to 1, for instance y = 1 with v = 1 gives a red of about 1.685, so callers
// pass them through code().
void referenceToRgb(double y, double u, double v, double rgb[3]) {
    rgb[0] = y + 1.370705 * (v - 0.5);
    rgb[1] = y - 0.698001 * (v - 0.5) - 0.337633 * (u - 0.5);
    rgb[2] = y + 1.732446 * (u - 0.5);
}

// Clamps before scaling, so that an out-of-range colour saturates instead of wrapping. lround
// takes halves away from zero: 0.5 becomes 127.5 and then 128, the neutral chroma code.
int code(double unit) {
    return static_cast<int>(std::lround(std::clamp(unit, 0.0, 1.0) * 255));
}

// Width and height are in pixels, stride is the bytes from one Y row to the next, and scanline is
// the number of rows reserved for Y, padding rows included.
struct Geometry {
    INPUT_YUV_TYPE layout;
    int width;
    int height;
    int stride;
    int scanline;
};

// Where the caller's buffer keeps the U and V samples of chroma row `row`, column `column`.
size_t referenceChromaOffset(const Geometry& g, int row, int column, bool isU) {
    // Chroma starts after the padding rows too: with stride 640 and scanline 416 that is byte
    // 266240, not 640 * 400.
    const size_t chroma = size_t(g.stride) * g.scanline;
    switch (g.layout) {
    case NV12:
        // U and V alternate within a row, U first here and V first in NV21, so a column advances
        // by two bytes.
        return chroma + size_t(row) * g.stride + 2 * column + (isU ? 0 : 1);
    case NV21:
        return chroma + size_t(row) * g.stride + 2 * column + (isU ? 1 : 0);
    default: {
        // V plane first; each plane row holds two chroma rows side by side.
        const size_t plane = isU ? size_t(g.height / 4) * g.stride : 0;
        // With width 600, height 400 and stride 608, the U sample of row 3, column 5 lies 100 *
        // 608 + 1 * 608 + 300 + 5 = 61713 bytes into the chroma area. The second chroma row of a
        // pair starts at width / 2, not at stride / 2.
        return chroma + plane + size_t(row / 2) * g.stride + (row % 2) * (g.width / 2) + column;
    }
    }
}

// The picture is read once, on first use, and shared by the tests. It has to be at least 600 x
// 400, the largest area they crop from it.
const RgbImage& coffee() {
    static const RgbImage image = [] {
        RgbImage loaded;
        std::string error;
        EXPECT_TRUE(ImageFile::read(std::string(KARVEX_SAMPLES_DIR) + "/coffee.png", loaded, error))
            << error;
        return loaded;
    }();
    return image;
}

// Takes the top left corner as tightly packed rows of three bytes per pixel. The size is not
// checked here, so it must not exceed that of the image.
RgbImage crop(const RgbImage& image, int width, int height) {
    RgbImage part;
    part.width = width;
    part.height = height;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &image.pixels[size_t(y) * image.width * 3];
        part.pixels.insert(part.pixels.end(), row, row + size_t(width) * 3);
    }
    return part;
}

class YuvFrameLayouts : public testing::TestWithParam<Geometry> {};

// The entries mix tight frames with padded rows and columns. The 333 x 221 ones leave an odd last
// row and column, and the YV12 heights are multiples of 4, as checkGeometry() demands.
const Geometry kGeometries[] = {
    {NV21, 600, 400, 600, 400}, {NV12, 600, 400, 640, 416}, {YV12, 600, 400, 608, 400},
    {YV12, 600, 400, 600, 400}, {NV21, 333, 221, 336, 224}, {NV12, 333, 221, 333, 221},
    {YV12, 333, 220, 340, 228},
};

// A picture sample may happen to have this value as well, which is why the tests track offsets
// rather than search for it.
constexpr uint8_t kPadding = 0xA5;

} // namespace

TEST_P(YuvFrameLayouts, FromRgbMatchesTheReferenceAndLeavesPaddingAlone) {
    const Geometry g = GetParam();
    const RgbImage image = crop(coffee(), g.width, g.height);
    YuvFrame frame;
    std::string error;
    ASSERT_TRUE(frame.fromRgb(image, g.layout, g.stride, g.scanline, kPadding, error)) << error;
    // The halving truncates: stride 333 with scanline 221 gives 333 * (221 + 110) = 110223 bytes.
    ASSERT_EQ(frame.bytes.size(), size_t(g.stride) * (g.scanline + g.scanline / 2));

    std::vector<bool> visible(frame.bytes.size(), false);
    // Reads channel c of a pixel as a value in 0 to 1, the scale the reference formulas expect.
    auto unit = [&image](int x, int y, int c) {
        return image.pixels[(size_t(y) * image.width + x) * 3 + c] / 255.0;
    };
    // Rounding of the reference against the code's own: one code value.
    int worstY = 0, worstChroma = 0;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const size_t at = size_t(y) * g.stride + x;
            const Yuv yuv = referenceToYuv(unit(x, y, 0), unit(x, y, 1), unit(x, y, 2));
            // Keeping the largest difference gives one failure with the worst error instead of a
            // message per pixel.
            worstY = std::max(worstY, std::abs(frame.bytes[at] - code(yuv.y)));
            visible[at] = true;
        }
    }
    // The halves truncate, so an odd last row or column adds to Y but to no chroma sample: 333 x
    // 221 has 166 x 110 of them.
    for (int row = 0; row < g.height / 2; ++row) {
        for (int column = 0; column < g.width / 2; ++column) {
            double u = 0, v = 0;
            for (int k = 0; k < 4; ++k) {
                // k walks the 2 x 2 block as (0,0), (1,0), (0,1), (1,1). The conversion is linear,
                // so averaging converted pixels equals converting the average pixel, apart from
                // rounding.
                const int x = 2 * column + k % 2, y = 2 * row + k / 2;
                const Yuv yuv = referenceToYuv(unit(x, y, 0), unit(x, y, 1), unit(x, y, 2));
                u += yuv.u / 4;
                v += yuv.v / 4;
            }
            const size_t uAt = referenceChromaOffset(g, row, column, true);
            const size_t vAt = referenceChromaOffset(g, row, column, false);
            // Both offsets are checked before they index the frame, and the assertion ends the
            // test if one lies outside.
            ASSERT_LT(uAt, frame.bytes.size());
            ASSERT_LT(vAt, frame.bytes.size());
            // A byte already marked would mean that two samples share a place, either chroma with
            // Y or chroma with chroma.
            ASSERT_FALSE(visible[uAt] || visible[vAt]) << "samples overlap";
            worstChroma = std::max(worstChroma, std::abs(frame.bytes[uAt] - code(u)));
            worstChroma = std::max(worstChroma, std::abs(frame.bytes[vAt] - code(v)));
            visible[uAt] = visible[vAt] = true;
        }
    }
    EXPECT_LE(worstY, 1);
    EXPECT_LE(worstChroma, 1);
    size_t untouched = 0;
    for (size_t i = 0; i < frame.bytes.size(); ++i) {
        if (!visible[i]) {
            ASSERT_EQ(frame.bytes[i], kPadding) << "padding byte " << i;
            ++untouched;
        }
    }
    // Counts from the other side: 333 x 221 has 73593 + 2 * 166 * 110 = 110113 samples. In the
    // tight frame of 110223 bytes this leaves 110 untouched, the last byte of each chroma row.
    EXPECT_EQ(frame.bytes.size() - untouched,
              size_t(g.width) * g.height + 2 * size_t(g.width / 2) * (g.height / 2));
}

// The reference starts from the bytes in the frame, not from the source picture, so the detail
// lost by fromRgb() does not count against toRgb().
TEST_P(YuvFrameLayouts, ToRgbMatchesTheReference) {
    const Geometry g = GetParam();
    YuvFrame frame;
    std::string error;
    ASSERT_TRUE(frame.fromRgb(crop(coffee(), g.width, g.height), g.layout, g.stride, g.scanline,
                              kPadding, error))
        << error;
    RgbImage back;
    ASSERT_TRUE(frame.toRgb(back, error)) << error;
    ASSERT_EQ(back.width, g.width);
    ASSERT_EQ(back.height, g.height);

    int worst = 0;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            // A last odd row or column shares the chroma of its neighbour.
            const int row = std::min(y / 2, g.height / 2 - 1);
            // With width 333 the last pixel, x = 332, would ask for column 166 and gets 165, the
            // last one there is.
            const int column = std::min(x / 2, g.width / 2 - 1);
            double rgb[3];
            referenceToRgb(frame.bytes[size_t(y) * g.stride + x] / 255.0,
                           frame.bytes[referenceChromaOffset(g, row, column, true)] / 255.0,
                           frame.bytes[referenceChromaOffset(g, row, column, false)] / 255.0, rgb);
            for (int c = 0; c < 3; ++c) {
                worst = std::max(
                    worst, std::abs(back.pixels[(size_t(y) * g.width + x) * 3 + c] - code(rgb[c])));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

// Runs the suite's tests once per geometry, including the TEST_P that stands further down in this
// file.
INSTANTIATE_TEST_SUITE_P(Coffee, YuvFrameLayouts, testing::ValuesIn(kGeometries));

TEST(YuvFrame, RawFilesKeepEveryByteAndCheckTheirSize) {
    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    YuvFrame frame;
    std::string error;
    // Stride and scanline exceed the picture, so the file has to carry padding as well: 72 * (50 +
    // 25) = 5400 bytes.
    ASSERT_TRUE(frame.fromRgb(crop(coffee(), 64, 48), NV12, 72, 50, 0x10, error)) << error;
    const std::string path = folder.file("frame.yuv");
    ASSERT_TRUE(frame.writeRaw(path, error)) << error;

    YuvFrame read;
    ASSERT_TRUE(read.readRaw(path, NV12, 64, 48, 72, 50, error)) << error;
    // Comparing the whole buffers covers the padding bytes along with the samples.
    EXPECT_EQ(read.bytes, frame.bytes);
    EXPECT_EQ(read.width, 64);
    EXPECT_EQ(read.scanline, 50);

    YuvFrame wrong;
    // A scanline of 48 calls for 72 * 72 = 5184 bytes while the file has 5400. The message must
    // give both numbers, and the frame must stay empty.
    EXPECT_FALSE(wrong.readRaw(path, NV12, 64, 48, 72, 48, error));
    EXPECT_NE(error.find(std::to_string(72 * 75) + " bytes"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(72 * 72)), std::string::npos) << error;
    EXPECT_TRUE(wrong.bytes.empty());

    // One byte less and the buffer no longer fits its geometry, so writeRaw() must refuse.
    frame.bytes.pop_back();
    EXPECT_FALSE(frame.writeRaw(folder.file("short.yuv"), error));
    // The refused write must not leave a file behind, not even an empty one.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"frame.yuv"});
}

TEST(YuvFrame, RefusesGeometriesItCannotHold) {
    struct Case {
        Geometry geometry;
        const char* message;
    };
    // Each entry is built around one broken rule, so the message tells which check fired. The YV12
    // entry has a valid stride and scanline and fails by its height of 46 alone. The last one
    // would need 2.4 billion bytes, more than a signed 32-bit int can count.
    const Case cases[] = {
        {{NV21, 64, 48, 63, 48}, "stride below width"},
        {{NV12, 64, 48, 64, 47}, "scanline below height"},
        {{YV12, 64, 46, 64, 48}, "multiple of 4"},
        {{NV21, 1, 8, 8, 8}, "at least 2 x 2"},
        {{NV21, 8, 0, 8, 8}, "at least 2 x 2"},
        {{static_cast<INPUT_YUV_TYPE>(3), 8, 8, 8, 8}, "unknown YUV layout 3"},
        {{NV21, 40000, 40000, 40000, 40000}, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Geometry& g = c.geometry;
        std::string error;
        EXPECT_FALSE(
            YuvFrame::checkGeometry(g.layout, g.width, g.height, g.stride, g.scanline, error));
        // Looks for a fragment, so the rest of the message can change without breaking the test.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    // The conversions refuse them the same way and leave the frame empty.
    YuvFrame frame;
    std::string error;
    EXPECT_FALSE(frame.fromRgb(crop(coffee(), 64, 46), YV12, 64, 48, 0, error));
    EXPECT_TRUE(frame.bytes.empty());
    RgbImage mismatched = crop(coffee(), 64, 48);
    // One byte short of width * height * 3: the size fields still look right, so the vector's
    // length has to be checked too.
    mismatched.pixels.pop_back();
    EXPECT_FALSE(frame.fromRgb(mismatched, NV21, 64, 48, 0, error));
    EXPECT_TRUE(frame.bytes.empty());

    RgbImage out;
    // Both conversions above failed, so the frame is empty and there is nothing to convert back.
    EXPECT_FALSE(frame.toRgb(out, error));
}

namespace {

// Video range: Y from black at 16 to white at 235 over 219 codes, chroma from 16 to 240 over
// 224 codes, so that its centre 128 is the full range's 127.5.
int referenceExpand(int code, bool chroma) {
    const double span = chroma ? 224.0 : 219.0;
    // Codes outside the video range saturate: luma 0 would give -18.6 and becomes 0. Chroma 128
    // gives 112 * 255 / 224 = 127.5, which rounds up to 128.
    return static_cast<int>(std::lround(std::clamp((code - 16) * 255.0 / span, 0.0, 255.0)));
}

// Needs no clamp, since 0 to 255 lands within 16 to 235 or 240. Chroma 128 gives 112.44 + 16 =
// 128.44 and so 128.
int referenceCompress(int code, bool chroma) {
    const double span = chroma ? 224.0 : 219.0;
    return static_cast<int>(std::lround(code * span / 255.0 + 16));
}

// A planar 4:2:0 image of any size with a different value at every sample position.
std::vector<uint8_t> planarPattern(int width, int height) {
    std::vector<uint8_t> planar(YuvFrame::planarSize(width, height));
    for (size_t i = 0; i < planar.size(); ++i) {
        // Neighbouring samples differ by 37 or 38 modulo 256, so a copy shifted by one sample
        // shows.
        planar[i] = static_cast<uint8_t>((i * 37 + i / 7) & 0xFF);
    }
    return planar;
}

// Every code of 0 to 255 in the Y rows and in both chroma planes of a 256 x 4 frame.
YuvFrame everyCode(INPUT_YUV_TYPE layout) {
    constexpr int kWidth = 256;
    constexpr int kHeight = 4;
    // The size is 1024 + 2 * 256 bytes. Both chroma planes start at a multiple of 256 and hold 128
    // * 2 samples, so a plain counter runs through all codes in each of them.
    std::vector<uint8_t> planar(YuvFrame::planarSize(kWidth, kHeight));
    for (size_t i = 0; i < planar.size(); ++i) {
        planar[i] = static_cast<uint8_t>(i & 0xFF);
    }
    YuvFrame frame;
    std::string error;
    // reshape() comes first because fromPlanar() is given no layout or stride of its own. Stride
    // and scanline equal the picture size, so the frame has no padding.
    EXPECT_TRUE(frame.reshape(layout, kWidth, kHeight, kWidth, kHeight, error)) << error;
    frame.fromPlanar(planar.data(), kWidth, kHeight, YuvFrame::RangeMap::None, 0);
    return frame;
}

} // namespace

// The range maps in every layout, on every code: the reference formulas, their fixed points,
// and every video-range code back where it was after the way there and back.
TEST(YuvFrame, RangeMapsFollowTheVideoRangeFormulas) {
    struct FixedPoint {
        YuvFrame::RangeMap map;
        bool chroma;
        int from;
        int to;
    };
    // Written out by hand as a check on the reference functions themselves: the ends of both
    // ranges, and the chroma centre, which must survive either map.
    const FixedPoint fixedPoints[] = {
        {YuvFrame::RangeMap::Expand, false, 16, 0},
        {YuvFrame::RangeMap::Expand, false, 235, 255},
        {YuvFrame::RangeMap::Expand, true, 16, 0},
        {YuvFrame::RangeMap::Expand, true, 240, 255},
        {YuvFrame::RangeMap::Expand, true, 128, 128},
        {YuvFrame::RangeMap::Compress, false, 0, 16},
        {YuvFrame::RangeMap::Compress, false, 255, 235},
        {YuvFrame::RangeMap::Compress, true, 0, 16},
        {YuvFrame::RangeMap::Compress, true, 255, 240},
        {YuvFrame::RangeMap::Compress, true, 128, 128},
    };
    for (const INPUT_YUV_TYPE layout : {NV21, NV12, YV12}) {
        SCOPED_TRACE(layout);
        const YuvFrame codes = everyCode(layout);
        YuvFrame expanded = codes;
        expanded.mapRange(YuvFrame::RangeMap::Expand);
        YuvFrame compressed = codes;
        compressed.mapRange(YuvFrame::RangeMap::Compress);
        // Expand followed by Compress is the way there and back that the loop below compares with
        // the original codes.
        YuvFrame back = expanded;
        back.mapRange(YuvFrame::RangeMap::Compress);
        const Geometry g{layout, codes.width, codes.height, codes.stride, codes.scanline};
        // Each visible sample: its offset and whether it is chroma.
        std::vector<std::pair<size_t, bool>> samples;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                samples.emplace_back(size_t(y) * g.stride + x, false);
            }
        }
        for (int row = 0; row < g.height / 2; ++row) {
            for (int column = 0; column < g.width / 2; ++column) {
                samples.emplace_back(referenceChromaOffset(g, row, column, true), true);
                samples.emplace_back(referenceChromaOffset(g, row, column, false), true);
            }
        }
        for (const auto& [at, chroma] : samples) {
            const int code = codes.bytes[at];
            ASSERT_EQ(expanded.bytes[at], referenceExpand(code, chroma)) << code << " " << chroma;
            ASSERT_EQ(compressed.bytes[at], referenceCompress(code, chroma))
                << code << " " << chroma;
            // Only codes inside the video range can return: luma 5 expands to 0 and comes back as
            // 16. Inside it, a rounding error of at most 0.5 shrinks to 0.43 on the way back, too
            // little to reach another code.
            if (code >= 16 && code <= (chroma ? 240 : 235)) {
                ASSERT_EQ(back.bytes[at], code) << chroma;
            }
            for (const FixedPoint& point : fixedPoints) {
                if (point.chroma == chroma && point.from == code) {
                    const YuvFrame& mapped =
                        point.map == YuvFrame::RangeMap::Expand ? expanded : compressed;
                    EXPECT_EQ(mapped.bytes[at], point.to) << code << " " << chroma;
                }
            }
        }

        // The plane copies apply the same maps on the way.
        std::vector<uint8_t> planar(YuvFrame::planarSize(g.width, g.height));
        // Unmapped planes are the common source, so any difference below comes from the map
        // applied during the copy.
        codes.toPlanar(planar.data(), g.width, g.height, YuvFrame::RangeMap::None);
        YuvFrame viaCopy;
        std::string error;
        ASSERT_TRUE(viaCopy.reshape(layout, g.width, g.height, g.stride, g.scanline, error));
        viaCopy.fromPlanar(planar.data(), g.width, g.height, YuvFrame::RangeMap::Expand, 0);
        // Whole buffers can be compared because these frames have no padding that mapRange() and
        // fromPlanar() could treat differently.
        EXPECT_EQ(viaCopy.bytes, expanded.bytes);
        std::vector<uint8_t> compressedPlanar(planar.size());
        codes.toPlanar(compressedPlanar.data(), g.width, g.height, YuvFrame::RangeMap::Compress);
        std::vector<uint8_t> expected(planar.size());
        compressed.toPlanar(expected.data(), g.width, g.height, YuvFrame::RangeMap::None);
        EXPECT_EQ(compressedPlanar, expected);
    }
}

// Planar 4:2:0 of any size into every layout and back: each sample where the layout keeps it,
// the rows and columns of an even (YV12: multiple of 4) frame beyond an odd planar size
// repeating the last ones, the padding untouched, and the planar image back unchanged.
TEST_P(YuvFrameLayouts, PlanarCopiesKeepEverySampleAndRepeatTheEdges) {
    const Geometry base = GetParam();
    // A shrink of 0 keeps the planar width even, while 1 and 3 make it odd: base width 333 gives
    // 332, then 331.
    for (const int shrink : {0, 1, 3}) {
        SCOPED_TRACE(shrink);
        // A planar image up to three rows and one column smaller than the frame.
        const int planarWidth = base.width - (shrink > 0 ? 1 : 0) - (base.width % 2);
        const int planarHeight = base.height - shrink;
        Geometry g = base;
        g.width = planarWidth + planarWidth % 2;
        // Rounds up to the next multiple of 4 for YV12 and of 2 otherwise: 397 rows become 400 in
        // YV12 and 398 in NV12.
        g.height = (planarHeight + (g.layout == YV12 ? 3 : 1)) / (g.layout == YV12 ? 4 : 2) *
                   (g.layout == YV12 ? 4 : 2);
        g.stride = std::max(g.stride, g.width);
        // Rounding up can pass the base scanline: 221 rows become 222, which a scanline of 221
        // could not hold.
        g.scanline = std::max(g.scanline, g.height + g.height % 2);
        const std::vector<uint8_t> planar = planarPattern(planarWidth, planarHeight);
        YuvFrame frame;
        std::string error;
        ASSERT_TRUE(frame.reshape(g.layout, g.width, g.height, g.stride, g.scanline, error))
            << error;
        frame.fromPlanar(planar.data(), planarWidth, planarHeight, YuvFrame::RangeMap::None,
                         kPadding);

        std::vector<bool> visible(frame.bytes.size(), false);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const size_t at = size_t(y) * g.stride + x;
                // The minimum repeats the edge: with 397 planar rows in a YV12 frame of 400, rows
                // 397 to 399 all read planar row 396.
                const size_t from = size_t(std::min(y, planarHeight - 1)) * planarWidth +
                                    std::min(x, planarWidth - 1);
                ASSERT_EQ(frame.bytes[at], planar[from]) << x << "," << y;
                visible[at] = true;
            }
        }
        // Rounds up, unlike the RGB path: a planar width of 599 has 300 chroma columns, the last
        // one belonging to the odd column.
        const int chromaWidth = (planarWidth + 1) / 2;
        const int chromaHeight = (planarHeight + 1) / 2;
        const size_t uPlane = size_t(planarWidth) * planarHeight;
        const size_t vPlane = uPlane + size_t(chromaWidth) * chromaHeight;
        for (int row = 0; row < g.height / 2; ++row) {
            for (int column = 0; column < g.width / 2; ++column) {
                // The frame can have more chroma rows than the planar image: 400 rows need 200,
                // but 397 planar rows supply 199, so the last is repeated.
                const size_t from = size_t(std::min(row, chromaHeight - 1)) * chromaWidth +
                                    std::min(column, chromaWidth - 1);
                const size_t uAt = referenceChromaOffset(g, row, column, true);
                const size_t vAt = referenceChromaOffset(g, row, column, false);
                ASSERT_EQ(frame.bytes[uAt], planar[uPlane + from]) << column << "," << row;
                ASSERT_EQ(frame.bytes[vAt], planar[vPlane + from]) << column << "," << row;
                visible[uAt] = visible[vAt] = true;
            }
        }
        for (size_t i = 0; i < frame.bytes.size(); ++i) {
            if (!visible[i]) {
                ASSERT_EQ(frame.bytes[i], kPadding) << "padding byte " << i;
            }
        }

        std::vector<uint8_t> back(planar.size());
        // The planar size is passed again, so the repeated rows and columns must be dropped on the
        // way back.
        frame.toPlanar(back.data(), planarWidth, planarHeight, YuvFrame::RangeMap::None);
        EXPECT_EQ(back, planar);
    }
}
