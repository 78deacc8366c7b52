/*
 * Checks the converters made by YuvConversion: extractors split a caller's frame into Y, U and V
 * planes, the combiners build such a frame from a packed image, and the second kind of combiner
 * builds it from separate planes. Inputs come from position formulas, so expected buffers can be
 * built without the code under test. Padding and guard bytes hold known values and buffers are
 * compared whole, which exposes a write outside the visible samples. Further tests cover the
 * factory and the refusal of null pointers.
 */
#include "LogRecorder.h"
#include "yuv/YUVCombiners.h"
#include "yuv/YUVCombiners2.h"
#include "yuv/YUVExtractors.h"
#include "yuv/YuvConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using karvex::YuvConversion;

namespace {

// Every byte a converter must not write holds this value.
constexpr uint8_t kSentinel = 0xA5;
// The padding of the caller's source rows holds this value, so that it shows if it leaks.
constexpr uint8_t kSourcePadding = 0xEE;
// Extra bytes after every buffer, to catch writes past its end.
constexpr size_t kGuardBytes = 64;

// The name becomes part of a test name for the entries in kGeometries, so there it must be unique
// and made of letters, digits and underscores. Frames built inside a test leave it empty.
struct Geometry {
    INPUT_YUV_TYPE type;
    unsigned width;
    unsigned height;
    unsigned stride;
    const char* name;
};

// GoogleTest finds this by argument type and prints the name in place of the struct's raw bytes.
void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.name;
}

// Textured content: gradients with a fine pattern on top, U and V running different ways so
// that an exchange of the two shows.
uint8_t lumaAt(unsigned x, unsigned r) {
    // Values wrap modulo 256. Position (2, 3) gives 14 + 9 + 6 * 5 = 53.
    return (x * 7 + r * 3 + ((x * r) % 11) * 5) & 0xFF;
}
uint8_t uAt(unsigned x, unsigned r) {
    return (x * 5 + r * 9 + 40 + (x % 3) * 17) & 0xFF;
}
uint8_t vAt(unsigned x, unsigned r) {
    // The unsigned subtraction may wrap, which does no harm under the mask: x = 100, r = 0 gives
    // -50 modulo 256, which is 206.
    return (250 - x * 3 - r * 4 + (r % 5) * 11) & 0xFF;
}

// The caller's chroma: NV12 rows of (U, V) pairs, NV21 rows of (V, U) pairs, YV12 a V plane then
// a U plane of height/4 rows, each row holding two chroma rows of width/2 bytes side by side.
unsigned chromaRows(const Geometry& g) {
    // NV12 and NV21 round up, so 47 rows have 24 chroma rows. YV12 rounds down to whole pairs: 46
    // rows have 2 * 11 = 22, one fewer than the 23 an NV layout would have.
    return g.type == YV12 ? 2 * (g.height / 4) : (g.height + 1) / 2;
}

size_t chromaBytes(const Geometry& g) {
    // This holds for YV12 as well: its two planes of height / 4 rows take one stride per row, the
    // same total as one stride per chroma row.
    return static_cast<size_t>(chromaRows(g)) * g.stride;
}

// Counts from the start of the chroma buffer, not from the Y plane. For YV12 at 62 x 40 with
// stride 96, the U sample of row 3, column 4 is at 10 * 96 + 96 + 31 + 4 = 1091.
size_t chromaIndex(const Geometry& g, unsigned r, unsigned i, bool u) {
    switch (g.type) {
    case NV12:
        return static_cast<size_t>(r) * g.stride + 2 * i + (u ? 0 : 1);
    case NV21:
        return static_cast<size_t>(r) * g.stride + 2 * i + (u ? 1 : 0);
    default:
        return (u ? static_cast<size_t>(g.height / 4) * g.stride : 0) +
               static_cast<size_t>(r / 2) * g.stride + (r % 2) * (g.width / 2) + i;
    }
}

// The guard bytes get the same fill as the buffer, so comparing two such vectors checks them too.
std::vector<uint8_t> guarded(size_t bytes, uint8_t fill) {
    return std::vector<uint8_t>(bytes + kGuardBytes, fill);
}

// Y and chroma are separate allocations, so a write past the last Y row hits guard bytes instead
// of hiding among chroma samples.
struct CallerFrame {
    std::vector<uint8_t> y;
    std::vector<uint8_t> chroma;
};

using SampleFn = std::function<uint8_t(unsigned x, unsigned row)>;

CallerFrame blankFrame(const Geometry& g, uint8_t fill) {
    return {guarded(static_cast<size_t>(g.height) * g.stride, fill), guarded(chromaBytes(g), fill)};
}

// A caller's frame whose visible samples come from the functions and every other byte is fill.
CallerFrame makeFrame(const Geometry& g, uint8_t fill, const SampleFn& luma,
                      const SampleFn& chromaU, const SampleFn& chromaV) {
    CallerFrame f = blankFrame(g, fill);
    for (unsigned r = 0; r < g.height; ++r) {
        for (unsigned x = 0; x < g.width; ++x) {
            f.y[static_cast<size_t>(r) * g.stride + x] = luma(x, r);
        }
    }
    for (unsigned r = 0; r < chromaRows(g); ++r) {
        // The half truncates: a width of 63 has 31 chroma columns, and the bytes left over in the
        // row keep the fill value.
        for (unsigned i = 0; i < g.width / 2; ++i) {
            f.chroma[chromaIndex(g, r, i, true)] = chromaU(i, r);
            f.chroma[chromaIndex(g, r, i, false)] = chromaV(i, r);
        }
    }
    return f;
}

// Frames made with different fills agree in the visible samples and differ elsewhere, which lets a
// test tell copied samples from copied padding.
CallerFrame texturedFrame(const Geometry& g, uint8_t fill) {
    return makeFrame(g, fill, lumaAt, uAt, vAt);
}

// The engine's separate planes, each with padding at the end of its rows.
struct Planes {
    unsigned yStride;
    unsigned cStride;
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
};

Planes blankPlanes(const Geometry& g) {
    // The odd extra widths keep these strides apart from the visible width, so a converter that
    // steps by the wrong one misplaces its second row.
    const unsigned yStride = g.width + 5;
    const unsigned cStride = g.width / 2 + 3;
    // The chroma planes always have (height + 1) / 2 rows. For a YV12 height of 46 that is 23, of
    // which an extractor can fill 22.
    return {yStride, cStride, guarded(static_cast<size_t>(g.height) * yStride, kSentinel),
            guarded(static_cast<size_t>(g.height + 1) / 2 * cStride, kSentinel),
            guarded(static_cast<size_t>(g.height + 1) / 2 * cStride, kSentinel)};
}

// Reports the first differing byte and its position, where a plain vector comparison would print
// long runs of values.
testing::AssertionResult sameBytes(const std::vector<uint8_t>& actual,
                                   const std::vector<uint8_t>& expected) {
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure()
               << "sizes " << actual.size() << " and " << expected.size();
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return testing::AssertionFailure()
                   << "first difference at byte " << i << " of " << actual.size() << ": "
                   << int(actual[i]) << " instead of " << int(expected[i]);
        }
    }
    return testing::AssertionSuccess();
}

// A packed YUVA image (the GPU read-back) with padded rows.
struct Packed {
    unsigned stride;
    std::vector<uint8_t> bytes;
};

// Three pixels' worth, so that the stride differs from 4 * width.
constexpr unsigned kPackedRowPadding = 12;

Packed texturedPacked(const Geometry& g) {
    Packed p{4 * g.width + kPackedRowPadding, {}};
    p.bytes = guarded(static_cast<size_t>(g.height) * p.stride, 0x3C);
    for (unsigned r = 0; r < g.height; ++r) {
        for (unsigned x = 0; x < g.width; ++x) {
            uint8_t* px = &p.bytes[static_cast<size_t>(r) * p.stride + 4 * x];
            // Bytes run Y, U, V and a fourth channel. Chroma is given at full resolution here, so
            // a combiner has to average it down.
            px[0] = lumaAt(x, r);
            px[1] = uAt(x, r);
            px[2] = vAt(x, r);
            // The fourth channel varies as well, so that reading it by mistake gives visibly wrong
            // samples.
            px[3] = (x * 13 + r) & 0xFF;
        }
    }
    return p;
}

// Reference of the 2x2 chroma average: the mean of the block, rounded down; the block of an
// odd last row holds that row twice.
uint8_t blockMean(const Packed& p, unsigned channel, unsigned j, unsigned r, unsigned height) {
    double sum = 0.0;
    for (unsigned dy = 0; dy < 2; ++dy) {
        // With height 47, chroma row 23 covers rows 46 and 47, and the second is clamped to 46.
        // Columns need no clamp because j stays below width / 2.
        const unsigned row = std::min(2 * r + dy, height - 1);
        for (unsigned dx = 0; dx < 2; ++dx) {
            sum += p.bytes[static_cast<size_t>(row) * p.stride + 4 * (2 * j + dx) + channel];
        }
    }
    return static_cast<uint8_t>(std::floor(sum / 4.0));
}

class PlaneConversionTest : public testing::TestWithParam<Geometry> {};

TEST_P(PlaneConversionTest, ExtractCopiesVisibleSamplesIntoPlanes) {
    const Geometry g = GetParam();
    const CallerFrame src = texturedFrame(g, kSourcePadding);
    Planes planes = blankPlanes(g);

    auto extractor = YuvConversion::createExtractor(g.type);
    ASSERT_TRUE(extractor);
    // The scanline is given as height + 16 although chroma has a pointer of its own, so the result
    // must not depend on it.
    extractor->extract(src.y.data(), src.chroma.data(), g.width, g.height, g.stride, g.height + 16,
                       planes.y.data(), planes.yStride, planes.u.data(), planes.cStride,
                       planes.v.data(), planes.cStride);

    // Starts from sentinel bytes, so row padding, guard bytes and chroma rows that the frame
    // cannot supply are expected to stay unwritten.
    Planes expected = blankPlanes(g);
    for (unsigned r = 0; r < g.height; ++r) {
        for (unsigned x = 0; x < g.width; ++x) {
            expected.y[r * expected.yStride + x] = lumaAt(x, r);
        }
    }
    // A YV12 frame whose height is not a multiple of 4 has no last chroma row to read.
    for (unsigned r = 0; r < chromaRows(g); ++r) {
        for (unsigned i = 0; i < g.width / 2; ++i) {
            expected.u[r * expected.cStride + i] = uAt(i, r);
            expected.v[r * expected.cStride + i] = vAt(i, r);
        }
    }
    EXPECT_TRUE(sameBytes(planes.y, expected.y)) << "Y plane";
    EXPECT_TRUE(sameBytes(planes.u, expected.u)) << "U plane";
    EXPECT_TRUE(sameBytes(planes.v, expected.v)) << "V plane";
}

TEST_P(PlaneConversionTest, ExtractThenCombine2RestoresVisibleBytesOnly) {
    const Geometry g = GetParam();
    const CallerFrame src = texturedFrame(g, kSourcePadding);
    Planes planes = blankPlanes(g);
    YuvConversion::createExtractor(g.type)->extract(
        src.y.data(), src.chroma.data(), g.width, g.height, g.stride, g.height, planes.y.data(),
        planes.yStride, planes.u.data(), planes.cStride, planes.v.data(), planes.cStride);

    // The target holds a different fill from the source, so any source padding carried through the
    // planes would show up.
    CallerFrame dst = blankFrame(g, kSentinel);
    auto combiner = YuvConversion::createCombiner2(g.type);
    ASSERT_TRUE(combiner);
    combiner->combine(planes.y.data(), planes.yStride, planes.u.data(), planes.cStride,
                      planes.v.data(), planes.cStride, g.width, g.height, g.stride, g.height,
                      dst.y.data(), dst.chroma.data());

    // Same samples as the source but with the target's fill: visible bytes must return and the
    // rest must be left alone.
    const CallerFrame expected = texturedFrame(g, kSentinel);
    EXPECT_TRUE(sameBytes(dst.y, expected.y)) << "Y";
    EXPECT_TRUE(sameBytes(dst.chroma, expected.chroma)) << "chroma";
}

TEST_P(PlaneConversionTest, CombinerAveragesEachBlockOfThePackedImage) {
    const Geometry g = GetParam();
    const Packed packed = texturedPacked(g);
    CallerFrame dst = blankFrame(g, kSentinel);

    auto combiner = YuvConversion::createCombiner(g.type);
    ASSERT_TRUE(combiner);
    combiner->combine(packed.bytes.data(), packed.stride, g.width, g.height, g.stride, g.height,
                      dst.y.data(), dst.chroma.data());

    // Exact: the truncated mean has no tolerance (0 code values).
    const CallerFrame expected = makeFrame(
        g, kSentinel, lumaAt,
        [&](unsigned j, unsigned r) { return blockMean(packed, 1, j, r, g.height); },
        [&](unsigned j, unsigned r) { return blockMean(packed, 2, j, r, g.height); });
    EXPECT_TRUE(sameBytes(dst.y, expected.y)) << "Y";
    EXPECT_TRUE(sameBytes(dst.chroma, expected.chroma)) << "chroma";
}

// Odd widths leave the last column to Y alone; an odd last row has a chroma row of its own; a
// YV12 height that is not a multiple of 4 has room for 2 * (height/4) chroma rows only, and
// nothing is written past them.
const Geometry kGeometries[] = {
    {NV21, 64, 48, 64, "NV21_tight"},     {NV21, 62, 46, 80, "NV21_padded"},
    {NV12, 64, 48, 96, "NV12_padded"},    {NV12, 63, 47, 64, "NV12_odd_size"},
    {YV12, 64, 48, 64, "YV12_tight"},     {YV12, 62, 40, 96, "YV12_padded"},
    {YV12, 63, 44, 72, "YV12_odd_width"}, {YV12, 64, 46, 64, "YV12_height_not_multiple_of_4"},
};

// The third argument names each run after its geometry instead of its index, so a failure shows
// the layout directly.
INSTANTIATE_TEST_SUITE_P(Layouts, PlaneConversionTest, testing::ValuesIn(kGeometries),
                         [](const testing::TestParamInfo<Geometry>& info) {
                             return std::string(info.param.name);
                         });

TEST(PlaneConversion, CombinerTruncatesTheBlockMean) {
    for (INPUT_YUV_TYPE type : {NV21, NV12, YV12}) {
        // The smallest height that gives YV12 a chroma row pair: 4 / 4 = 1 row in each plane,
        // holding two chroma rows.
        const Geometry g{type, 4, 4, 4, ""};
        Packed packed = texturedPacked(g);
        // The sum is 47 and the mean 11.75, so truncation gives 11 where rounding would give 12.
        // The V values below sum to 803, a mean of 200.75, and must give 200.
        const uint8_t blockU[4] = {10, 11, 12, 14};
        const uint8_t blockV[4] = {200, 201, 201, 201};
        for (unsigned k = 0; k < 4; ++k) {
            // Overwrites just the top left 2 x 2 block, the one behind chroma sample (0, 0).
            uint8_t* px = &packed.bytes[(k / 2) * packed.stride + 4 * (k % 2)];
            px[1] = blockU[k];
            px[2] = blockV[k];
        }
        CallerFrame dst = blankFrame(g, kSentinel);
        YuvConversion::createCombiner(type)->combine(packed.bytes.data(), packed.stride, 4, 4, 4, 4,
                                                     dst.y.data(), dst.chroma.data());
        EXPECT_EQ(dst.chroma[chromaIndex(g, 0, 0, true)], 11) << "layout " << type;
        EXPECT_EQ(dst.chroma[chromaIndex(g, 0, 0, false)], 200) << "layout " << type;
    }
}

// With stride equal to width, YV12 is two tightly packed quarter-size planes, V first.
TEST(PlaneConversion, Yv12MatchesTheQuarterPlaneArrangement) {
    const unsigned w = 48;
    const unsigned h = 32;
    const size_t lumaBytes = w * h;
    // 24 * 16 = 384 bytes, the same as 32 / 4 = 8 rows of stride 48. Two half rows fill a stride
    // exactly, which is why the side-by-side arrangement becomes a plain packed plane.
    const size_t quarter = (w / 2) * (h / 2);
    // One allocation for Y and both chroma planes, as a caller with a contiguous frame would pass
    // it.
    std::vector<uint8_t> frame = guarded(lumaBytes + 2 * quarter, kSentinel);
    for (unsigned r = 0; r < h; ++r) {
        for (unsigned x = 0; x < w; ++x) {
            frame[r * w + x] = lumaAt(x, r);
        }
    }
    for (unsigned r = 0; r < h / 2; ++r) {
        for (unsigned i = 0; i < w / 2; ++i) {
            frame[lumaBytes + r * (w / 2) + i] = vAt(i, r);
            frame[lumaBytes + quarter + r * (w / 2) + i] = uAt(i, r);
        }
    }

    // These planes have neither row padding nor guard bytes, with strides of exactly w and w / 2.
    std::vector<uint8_t> y(lumaBytes), u(quarter), v(quarter);
    YuvConversion::createExtractor(YV12)->extract(frame.data(), frame.data() + lumaBytes, w, h, w,
                                                  h, y.data(), w, u.data(), w / 2, v.data(), w / 2);
    const std::vector<uint8_t> tightV(frame.begin() + lumaBytes,
                                      frame.begin() + lumaBytes + quarter);
    const std::vector<uint8_t> tightU(frame.begin() + lumaBytes + quarter,
                                      frame.begin() + lumaBytes + 2 * quarter);
    EXPECT_TRUE(sameBytes(v, tightV)) << "V plane";
    EXPECT_TRUE(sameBytes(u, tightU)) << "U plane";

    std::vector<uint8_t> restored = guarded(lumaBytes + 2 * quarter, kSentinel);
    YuvConversion::createCombiner2(YV12)->combine(y.data(), w, u.data(), w / 2, v.data(), w / 2, w,
                                                  h, w, h, restored.data(),
                                                  restored.data() + lumaBytes);
    // Covers the guard bytes too, since both buffers were made with the same fill.
    EXPECT_TRUE(sameBytes(restored, frame)) << "IYUVCombiner2";

    const Geometry g{YV12, w, h, w, ""};
    const Packed packed = texturedPacked(g);
    std::vector<uint8_t> combined = guarded(lumaBytes + 2 * quarter, kSentinel);
    YuvConversion::createCombiner(YV12)->combine(packed.bytes.data(), packed.stride, w, h, w, h,
                                                 combined.data(), combined.data() + lumaBytes);
    std::vector<uint8_t> expected = guarded(lumaBytes + 2 * quarter, kSentinel);
    // The packed image takes its luma from lumaAt() as well, so the Y part of the first frame
    // serves as the expectation.
    std::copy(frame.begin(), frame.begin() + lumaBytes, expected.begin());
    for (unsigned r = 0; r < h / 2; ++r) {
        for (unsigned j = 0; j < w / 2; ++j) {
            // V comes from channel 2 and goes first, U from channel 1 one quarter plane later.
            expected[lumaBytes + r * (w / 2) + j] = blockMean(packed, 2, j, r, h);
            expected[lumaBytes + quarter + r * (w / 2) + j] = blockMean(packed, 1, j, r, h);
        }
    }
    EXPECT_TRUE(sameBytes(combined, expected)) << "IYUVCombiner";
}

TEST(PlaneConversion, FactoryMakesOneNewConverterPerCallForKnownLayouts) {
    using namespace karvex;
    // The cast gives null when the object is of another class, so each line checks the concrete
    // type behind the interface.
    EXPECT_TRUE(std::dynamic_pointer_cast<NV21Extractor>(YuvConversion::createExtractor(NV21)));
    EXPECT_TRUE(std::dynamic_pointer_cast<NV12Extractor>(YuvConversion::createExtractor(NV12)));
    EXPECT_TRUE(std::dynamic_pointer_cast<YV12Extractor>(YuvConversion::createExtractor(YV12)));
    EXPECT_TRUE(std::dynamic_pointer_cast<NV21Combiner>(YuvConversion::createCombiner(NV21)));
    EXPECT_TRUE(std::dynamic_pointer_cast<NV12Combiner>(YuvConversion::createCombiner(NV12)));
    EXPECT_TRUE(std::dynamic_pointer_cast<YV12Combiner>(YuvConversion::createCombiner(YV12)));
    EXPECT_TRUE(std::dynamic_pointer_cast<NV21Combiner2>(YuvConversion::createCombiner2(NV21)));
    EXPECT_TRUE(std::dynamic_pointer_cast<NV12Combiner2>(YuvConversion::createCombiner2(NV12)));
    EXPECT_TRUE(std::dynamic_pointer_cast<YV12Combiner2>(YuvConversion::createCombiner2(YV12)));
    // Both objects are alive during the comparison, so equal pointers could only mean a shared
    // instance.
    EXPECT_NE(YuvConversion::createExtractor(NV12), YuvConversion::createExtractor(NV12));

    // A value outside the three layouts has to give a null pointer from each of the factory
    // functions.
    const auto unknown = static_cast<INPUT_YUV_TYPE>(3);
    EXPECT_FALSE(YuvConversion::createExtractor(unknown));
    EXPECT_FALSE(YuvConversion::createCombiner(unknown));
    EXPECT_FALSE(YuvConversion::createCombiner2(unknown));
}

TEST(PlaneConversion, MissingPointerLeavesEveryBufferIntact) {
    for (INPUT_YUV_TYPE type : {NV21, NV12, YV12}) {
        const Geometry g{type, 16, 8, 16, ""};
        CallerFrame frame = texturedFrame(g, kSentinel);
        // Copies taken before the calls are what the buffers must still equal afterwards.
        const CallerFrame original = frame;
        Planes planes = blankPlanes(g);
        const Planes blank = planes;
        const Packed packed = texturedPacked(g);
        // The recorder is reached through static calls and would carry messages over from the
        // previous layout, so it is emptied before counting.
        karvex::test::LogRecorder::clear();

        // Each call has a single null pointer and is otherwise complete: the source chroma here,
        // the target chroma next, and the U plane last. As the Y pointers are valid, untouched Y
        // buffers show that the check comes before any copying.
        YuvConversion::createExtractor(type)->extract(
            frame.y.data(), nullptr, g.width, g.height, g.stride, g.height, planes.y.data(),
            planes.yStride, planes.u.data(), planes.cStride, planes.v.data(), planes.cStride);
        YuvConversion::createCombiner(type)->combine(packed.bytes.data(), packed.stride, g.width,
                                                     g.height, g.stride, g.height, frame.y.data(),
                                                     nullptr);
        YuvConversion::createCombiner2(type)->combine(
            planes.y.data(), planes.yStride, nullptr, planes.cStride, planes.v.data(),
            planes.cStride, g.width, g.height, g.stride, g.height, frame.y.data(),
            frame.chroma.data());

        EXPECT_TRUE(sameBytes(planes.y, blank.y)) << "layout " << type;
        EXPECT_TRUE(sameBytes(frame.y, original.y)) << "layout " << type;
        EXPECT_TRUE(sameBytes(frame.chroma, original.chroma)) << "layout " << type;
        EXPECT_EQ(
            karvex::test::LogRecorder::count("extract: missing plane pointer, nothing copied \n"),
            1u);
        // Both kinds of combiner log the same text, hence two.
        EXPECT_EQ(
            karvex::test::LogRecorder::count("combine: missing plane pointer, frame left as is \n"),
            2u);
    }
}

} // namespace
