// Frames of every layout and form against each other on the same picture: YV12 on the packed
// road gives NV21's picture, the plane call gives the one-buffer form's, a change of geometry
// or layout keeps the selection's picture, and every chroma row a frame has is filtered.
#include "engine/KarvexRenderInternal.h"

#include "LogRecorder.h"
#include "PackedReference.h"
#include "TempFolder.h"
#include "YuvReference.h"
#include "base/CallStatus.h"

#include "KarvexRender.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kLutEdge = 16;
constexpr uint8_t kPadding = 0xA5;
const char kLook[] = "look.bin";
// The film-grain preset with a vignette, and the one without.
const char kGrainVignette[] = "p4_1.cube.rgb.bin";
const char kGrain[] = "p4_1b.cube.rgb.bin";
// Every colour to one saturated red: every chroma sample of a frame moves far.
const char kRed[] = "red.bin";

std::vector<uint8_t> redTable() {
    std::vector<uint8_t> table(static_cast<size_t>(kLutEdge) * kLutEdge * kLutEdge * 4);
    for (size_t i = 0; i < table.size(); i += 4) {
        table[i] = 230;
        table[i + 1] = 25;
        table[i + 2] = 25;
        table[i + 3] = 255;
    }
    return table;
}

// The chroma samples of a frame, (U, V) per sample, as the frame's layout carries them.
struct Chroma {
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
};

// Where sample (i, j) of a one-buffer frame's chroma lies, from the chroma start.
size_t uAt(const FrameShape& s, int i, int j) {
    if (s.type == YV12) {
        return static_cast<size_t>(s.height / 4) * s.stride +
               static_cast<size_t>(j / 2) * s.stride + (j % 2) * (s.width / 2) + i;
    }
    return static_cast<size_t>(j) * s.stride + 2 * i + (s.type == NV12 ? 0 : 1);
}

size_t vAt(const FrameShape& s, int i, int j) {
    if (s.type == YV12) {
        return static_cast<size_t>(j / 2) * s.stride + (j % 2) * (s.width / 2) + i;
    }
    return static_cast<size_t>(j) * s.stride + 2 * i + (s.type == NV12 ? 1 : 0);
}

Chroma chromaOf(const std::vector<uint8_t>& frame, const FrameShape& s) {
    Chroma c;
    c.columns = s.type == YV12 ? s.width / 2 : (s.width + 1) / 2;
    c.rows = s.type == YV12 ? 2 * (s.height / 4) : (s.height + 1) / 2;
    const size_t chroma = static_cast<size_t>(s.stride) * s.scanline;
    for (int j = 0; j < c.rows; ++j) {
        for (int i = 0; i < c.columns; ++i) {
            c.u.push_back(frame[chroma + uAt(s, i, j)]);
            c.v.push_back(frame[chroma + vAt(s, i, j)]);
        }
    }
    return c;
}

// A one-buffer frame of the shape holding the picture's Y and these chroma samples, every other
// byte `kPadding`.
std::vector<uint8_t> frameWith(const std::vector<uint8_t>& lumaFrom, const FrameShape& from,
                               const Chroma& chroma, const FrameShape& s) {
    std::vector<uint8_t> frame(static_cast<size_t>(s.stride) * (s.scanline + (s.scanline + 1) / 2),
                               kPadding);
    for (int r = 0; r < s.height; ++r) {
        std::copy_n(&lumaFrom[static_cast<size_t>(r) * from.stride], s.width,
                    &frame[static_cast<size_t>(r) * s.stride]);
    }
    const size_t start = static_cast<size_t>(s.stride) * s.scanline;
    for (int j = 0; j < chroma.rows; ++j) {
        for (int i = 0; i < chroma.columns; ++i) {
            frame[start + uAt(s, i, j)] = chroma.u[static_cast<size_t>(j) * chroma.columns + i];
            frame[start + vAt(s, i, j)] = chroma.v[static_cast<size_t>(j) * chroma.columns + i];
        }
    }
    return frame;
}

// The chroma rows a YV12 frame has no room for, as the engine completes them: each repeats the
// row above, neutral when the frame has none.
Chroma completed(const Chroma& c, int rows) {
    Chroma out = c;
    out.rows = rows;
    out.u.resize(static_cast<size_t>(rows) * c.columns, 128);
    out.v.resize(out.u.size(), 128);
    for (int j = std::max(c.rows, 1); j < rows; ++j) {
        for (int i = 0; i < c.columns; ++i) {
            const size_t at = static_cast<size_t>(j) * c.columns + i;
            out.u[at] = out.u[at - c.columns];
            out.v[at] = out.v[at - c.columns];
        }
    }
    return out;
}

// The Y bytes and the bytes outside the picture of two frames of one shape: the count of Y
// bytes that differ, and of bytes outside the picture that differ from `input`.
struct Comparison {
    size_t luma = 0;
    size_t padding = 0;
};

Comparison compareFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                         const std::vector<uint8_t>& input, const FrameShape& s) {
    std::vector<bool> visible(a.size(), false);
    for (int r = 0; r < s.height; ++r) {
        std::fill_n(visible.begin() + static_cast<long>(r) * s.stride, s.width, true);
    }
    const Chroma c = chromaOf(a, s);
    const size_t chroma = static_cast<size_t>(s.stride) * s.scanline;
    for (int j = 0; j < c.rows; ++j) {
        for (int i = 0; i < c.columns; ++i) {
            visible[chroma + uAt(s, i, j)] = visible[chroma + vAt(s, i, j)] = true;
        }
    }
    Comparison d;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i < chroma && visible[i]) {
            d.luma += a[i] != b[i];
        } else if (!visible[i]) {
            d.padding += a[i] != input[i];
        }
    }
    return d;
}

class FrameLayoutTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tables = std::make_unique<TempFolder>();
        tables->write(kLook, makeLook(kLutEdge));
        tables->write(kGrainVignette, makeLook(kLutEdge));
        tables->write(kGrain, makeLook(kLutEdge));
        tables->write(kRed, redTable());
        photo = loadSample("coffee.png");
    }
    static void TearDownTestSuite() { tables.reset(); }

    void SetUp() override {
        ASSERT_GT(photo.width, 0);
        engine.init(true);
        engine.setStaticLUTPath(tables->path().c_str());
    }

    std::vector<uint8_t> frameOf(const FrameShape& s) const {
        return makeFrame(tiledPicture(photo, s.width, s.height), s.stride, s.scanline, s.type,
                         kPadding);
    }

    // The frame through the engine of the shape's geometry, in one buffer or two.
    std::vector<uint8_t> filtered(KarvexRenderInternal& e, std::vector<uint8_t> frame,
                                  const FrameShape& s, bool twoBuffers) {
        e.setYUVsize(s.width, s.height, s.stride, s.scanline, s.type);
        if (!twoBuffers) {
            e.applyFilter(frame.data(), s.type);
            return frame;
        }
        const size_t luma = static_cast<size_t>(s.stride) * s.scanline;
        std::vector<uint8_t> y(frame.begin(), frame.begin() + luma);
        std::vector<uint8_t> uv(frame.begin() + luma, frame.end());
        e.applyFilter(y.data(), uv.data(), s.type);
        std::copy(y.begin(), y.end(), frame.begin());
        std::copy(uv.begin(), uv.end(), frame.begin() + luma);
        return frame;
    }

    inline static std::unique_ptr<TempFolder> tables;
    inline static RgbPicture photo;
    KarvexRenderInternal engine;
};

struct Yv12Case {
    const char* name;
    int width, height, stride, scanline;
};

void PrintTo(const Yv12Case& c, std::ostream* out) {
    *out << c.name;
}

class Yv12PackedTest : public FrameLayoutTest, public testing::WithParamInterface<Yv12Case> {};

// The looks of the table: plain filters on the packed road, and one on the effect road.
struct Look {
    const char* id;
    unsigned flags;
};
const Look kYv12Looks[] = {{kLook, 0}, {kGrainVignette, 0}, {kLook, KARVEX_EFFECT_FRINGING}};

// A YV12 frame with a plain filter takes the packed road and gives the picture of the same frame
// in NV21, in both forms: Y byte for byte, each chroma sample that of its NV21 counterpart, and
// the bytes outside the picture as they were; so does the effect road. Heights that are not a
// multiple of 4 leave the YV12 frame no room for its last chroma row; its NV21 counterpart
// repeats the row above (the chroma of a frame of 2 rows, which has none, is neutral).
TEST_P(Yv12PackedTest, GivesTheNv21Picture) {
    const Yv12Case& c = GetParam();
    const FrameShape yv12{YV12, c.width, c.height, c.stride, c.scanline};
    const FrameShape nv21{NV21, c.width, c.height, c.stride, c.scanline};
    const std::vector<uint8_t> input = frameOf(yv12);
    const Chroma carried = chromaOf(input, yv12);
    const std::vector<uint8_t> nv21Input =
        frameWith(input, yv12, completed(carried, (c.height + 1) / 2), nv21);
    for (const Look& look : kYv12Looks) {
        engine.initFilterByStrID(look.id, look.flags);
        for (const bool twoBuffers : {false, true}) {
            SCOPED_TRACE(std::string(look.id) + ", flags " + std::to_string(look.flags) +
                         (twoBuffers ? ", two buffers" : ", one buffer"));
            const std::vector<uint8_t> want = filtered(engine, nv21Input, nv21, twoBuffers);
            LogRecorder::clear();
            const std::vector<uint8_t> got = filtered(engine, input, yv12, twoBuffers);
            const bool packed = look.flags == 0;
            EXPECT_EQ(engine.needCombineShaders(), !packed);
            EXPECT_EQ(LogRecorder::countPrefix("applyFilter(): copies the chroma into "),
                      packed ? 1u : 0u);

            const Comparison d = compareFrames(got, want, input, yv12);
            EXPECT_EQ(d.luma, 0u) << "Y bytes differ";
            EXPECT_EQ(d.padding, 0u) << "bytes outside the picture changed";
            const Chroma gotChroma = chromaOf(got, yv12);
            const Chroma wantChroma = chromaOf(want, nv21);
            for (int j = 0; j < gotChroma.rows; ++j) {
                for (int i = 0; i < gotChroma.columns; ++i) {
                    const size_t at = static_cast<size_t>(j) * gotChroma.columns + i;
                    const size_t nv = static_cast<size_t>(j) * wantChroma.columns + i;
                    ASSERT_EQ(gotChroma.u[at], wantChroma.u[nv]) << "U " << i << ", " << j;
                    ASSERT_EQ(gotChroma.v[at], wantChroma.v[nv]) << "V " << i << ", " << j;
                }
            }
            EXPECT_NE(got, input);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Yv12PackedTest,
    testing::Values(Yv12Case{"Tight", 64, 48, 64, 48}, Yv12Case{"PaddedStride", 96, 44, 112, 48},
                    Yv12Case{"StrideOffTheGrid", 62, 40, 66, 44},
                    Yv12Case{"HeightTwoModuloFour", 320, 238, 320, 238},
                    Yv12Case{"OddHeight", 322, 237, 324, 240}, Yv12Case{"SixRows", 16, 6, 16, 6},
                    Yv12Case{"TwoRows", 16, 2, 16, 2}),
    [](const testing::TestParamInfo<Yv12Case>& info) { return info.param.name; });

// How a plane call lays out its chroma.
enum class Arrangement { Nv21Pairs, Nv12Pairs, PlanarUFirst, PlanarVFirst };

// A frame as three planes: the Y plane of the picture, and its chroma in one buffer (pairs, or
// two planes one after the other), each ending right after its last sample; every byte beside
// the samples holds `kPadding`.
struct Planes {
    int width, height;
    int yStride, chromaStride;
    Arrangement arrangement;
    std::vector<uint8_t> y;
    std::vector<uint8_t> chroma;

    KarvexPlane luma() { return {y.data(), static_cast<int>(y.size()), yStride, 1}; }
    // The U and V planes as a camera image gives them.
    std::pair<KarvexPlane, KarvexPlane> uv() {
        uint8_t* start = chroma.data();
        const int size = static_cast<int>(chroma.size());
        switch (arrangement) {
        case Arrangement::Nv21Pairs:
            return {{start + 1, size - 1, chromaStride, 2}, {start, size, chromaStride, 2}};
        case Arrangement::Nv12Pairs:
            return {{start, size, chromaStride, 2}, {start + 1, size - 1, chromaStride, 2}};
        case Arrangement::PlanarUFirst:
            return {{start, size / 2, chromaStride, 1},
                    {start + size / 2, size / 2, chromaStride, 1}};
        case Arrangement::PlanarVFirst:
            return {{start + size / 2, size / 2, chromaStride, 1},
                    {start, size / 2, chromaStride, 1}};
        }
        return {};
    }
    bool interleaved() const {
        return arrangement == Arrangement::Nv21Pairs || arrangement == Arrangement::Nv12Pairs;
    }
    // Where sample (i, j) of U or V lies in `chroma`.
    size_t at(int i, int j, bool u) const {
        const size_t row = static_cast<size_t>(j) * chromaStride;
        if (interleaved()) {
            const bool first = u == (arrangement == Arrangement::Nv12Pairs);
            return row + 2 * i + (first ? 0 : 1);
        }
        const bool firstPlane = u == (arrangement == Arrangement::PlanarUFirst);
        return (firstPlane ? 0 : chroma.size() / 2) + row + i;
    }
};

Planes planesOf(const std::vector<uint8_t>& frame, const FrameShape& s, Arrangement arrangement,
                int chromaStride) {
    Planes p{s.width, s.height, s.stride, chromaStride, arrangement, {}, {}};
    p.y.assign(frame.begin(), frame.begin() + static_cast<long>(s.height - 1) * s.stride + s.width);
    const Chroma c = chromaOf(frame, s);
    const size_t plane = static_cast<size_t>(c.rows - 1) * chromaStride;
    p.chroma.assign(p.interleaved() ? plane + 2 * c.columns : 2 * (plane + c.columns), kPadding);
    for (int j = 0; j < c.rows; ++j) {
        for (int i = 0; i < c.columns; ++i) {
            p.chroma[p.at(i, j, true)] = c.u[static_cast<size_t>(j) * c.columns + i];
            p.chroma[p.at(i, j, false)] = c.v[static_cast<size_t>(j) * c.columns + i];
        }
    }
    return p;
}

struct PlaneCase {
    const char* name;
    Arrangement arrangement;
    int yStride, chromaStride;
    // The copies each road makes: the packed road's of Y and of chroma, the effect road's of
    // chroma.
    bool packedCopiesY, packedCopiesChroma, effectCopiesChroma;
};

void PrintTo(const PlaneCase& c, std::ostream* out) {
    *out << c.name;
}

class PlaneCallTest : public FrameLayoutTest, public testing::WithParamInterface<PlaneCase> {};

// The plane call on the picture of a one-buffer frame of the Y stride gives that frame's bytes,
// on both roads: the same Y bytes and chroma samples, the bytes beside them untouched. Chroma the
// roads can read where it lies is filtered there, without a copy.
TEST_P(PlaneCallTest, GivesTheOneBufferPicture) {
    const PlaneCase& c = GetParam();
    const int width = 90, height = 61;
    const INPUT_YUV_TYPE type = c.arrangement == Arrangement::Nv12Pairs ? NV12 : NV21;
    const FrameShape shape{type, width, height, c.yStride, height};
    const std::vector<uint8_t> input = frameOf(shape);
    for (const unsigned flags : {0u, KARVEX_EFFECT_FRINGING}) {
        SCOPED_TRACE(flags == 0 ? "packed road" : "effect road");
        engine.initFilterByStrID(kLook, flags);
        const std::vector<uint8_t> want = filtered(engine, input, shape, false);
        Planes planes = planesOf(input, shape, c.arrangement, c.chromaStride);
        const Planes before = planes;
        LogRecorder::clear();
        const auto [u, v] = planes.uv();
        {
            const karvex::CallStatusScope status(engine.lastCall());
            engine.applyFilter(width, height, planes.luma(), u, v);
        }
        EXPECT_TRUE(engine.lastCall().succeeded()) << engine.lastCall().error();
        const bool packed = flags == 0;
        EXPECT_EQ(LogRecorder::countPrefix("applyFilter(): copies the Y rows"),
                  packed && c.packedCopiesY ? 1u : 0u);
        EXPECT_EQ(LogRecorder::countPrefix("applyFilter(): copies the chroma"),
                  (packed ? c.packedCopiesChroma : c.effectCopiesChroma) ? 1u : 0u);

        const Planes expected = planesOf(want, shape, c.arrangement, c.chromaStride);
        for (int r = 0; r < height; ++r) {
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(r) * c.yStride + x;
                ASSERT_EQ(planes.y[at], expected.y[at]) << "Y " << x << ", " << r;
            }
        }
        EXPECT_EQ(planes.chroma, expected.chroma) << "chroma, and the bytes beside it";
        for (size_t at = 0; at < planes.y.size(); ++at) {
            if (static_cast<int>(at % c.yStride) >= width) {
                ASSERT_EQ(planes.y[at], before.y[at]) << "Y padding at " << at;
            }
        }
        EXPECT_NE(planes.y, before.y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, PlaneCallTest,
    testing::Values(
        PlaneCase{"Nv21Order", Arrangement::Nv21Pairs, 96, 96, false, false, false},
        PlaneCase{"Nv12Order", Arrangement::Nv12Pairs, 96, 96, false, false, false},
        PlaneCase{"PlanarUFirst", Arrangement::PlanarUFirst, 96, 48, false, true, true},
        PlaneCase{"PlanarVFirst", Arrangement::PlanarVFirst, 96, 52, false, true, true},
        PlaneCase{"ChromaRowStrideOfItsOwn", Arrangement::Nv21Pairs, 96, 128, false, false, true},
        PlaneCase{"ChromaRowStrideOffTheGrid", Arrangement::Nv12Pairs, 96, 94, false, true, true},
        PlaneCase{"LumaRowStrideOffTheGrid", Arrangement::Nv21Pairs, 98, 98, true, true, false}),
    [](const testing::TestParamInfo<PlaneCase>& info) { return info.param.name; });

// A plane call whose planes are too short, or whose strides cannot hold a row, is refused with
// one line through the public interface: the call returns false and names it, and no byte
// changes.
TEST_F(FrameLayoutTest, PlaneCallRefusesPlanesThatDoNotHoldTheFrame) {
    const int width = 40, height = 21;
    const FrameShape shape{NV21, width, height, 48, height};
    const std::vector<uint8_t> input = frameOf(shape);
    struct Refusal {
        const char* line;
        int width, height;
        int yLength, uLength, vLength; // change of each plane's length
        int yRowStride, chromaRowStride, pixelStride;
        bool noVData;
    };
    // The Y plane holds 20 * 48 + 40 bytes, the chroma pairs 10 * 48 + 40: the V plane starts
    // at the first of them, the U plane one later, and each needs 10 * 48 + 39 of them.
    const Refusal refusals[] = {
        {"applyFilter(): the Y plane holds 999 bytes, 21 rows of row stride 48 need 1000; the "
         "frame is unchanged",
         width, height, -1, 0, 0, 48, 48, 2, false},
        {"applyFilter(): the U plane holds 518 bytes, 11 rows of row stride 48 need 519; the "
         "frame is unchanged",
         width, height, 0, -1, 0, 48, 48, 2, false},
        {"applyFilter(): the V plane holds 518 bytes, 11 rows of row stride 48 need 519; the "
         "frame is unchanged",
         width, height, 0, 0, -2, 48, 48, 2, false},
        {"applyFilter(): the Y plane holds 1000 bytes, 22 rows of row stride 48 need 1048; the "
         "frame is unchanged",
         width, height + 1, 0, 0, 0, 48, 48, 2, false},
        {"applyFilter(): the Y plane's row stride 39 is below the 40 bytes of a row; the frame "
         "is unchanged",
         width, height, 0, 0, 0, 39, 48, 2, false},
        {"applyFilter(): the U plane's row stride 38 is below the 39 bytes of a row; the frame "
         "is unchanged",
         width, height, 0, 0, 0, 48, 38, 2, false},
        {"applyFilter(): the U plane's pixel stride 0 is below 1; the frame is unchanged", width,
         height, 0, 0, 0, 48, 48, 0, false},
        {"applyFilter(): the V plane has no data; the frame is unchanged", width, height, 0, 0, 0,
         48, 48, 2, true},
        {"applyFilter(): a frame of 0 x 21 pixels has no pixels; the frame is unchanged", 0, height,
         0, 0, 0, 48, 48, 2, false},
        {"applyFilter(): a frame of 21 rows of row stride 2147483647 is too large; the frame is "
         "unchanged",
         width, height, 0, 0, 0, 2147483647, 48, 2, false},
    };
    KarvexRender render;
    render.init(true);
    render.setStaticLUTPath(tables->path().c_str());
    render.initFilterByStrID(kLook, 0);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.line);
        Planes planes = planesOf(input, shape, Arrangement::Nv21Pairs, 48);
        const Planes before = planes;
        KarvexPlane y = planes.luma();
        auto [u, v] = planes.uv();
        y.length += r.yLength;
        u.length += r.uLength;
        v.length += r.vLength;
        y.rowStride = r.yRowStride;
        u.rowStride = v.rowStride = r.chromaRowStride;
        u.pixelStride = v.pixelStride = r.pixelStride;
        if (r.noVData) {
            v.data = nullptr;
        }
        LogRecorder::clear();
        EXPECT_FALSE(render.applyFilter(r.width, r.height, y, u, v));
        EXPECT_STREQ(render.lastError(), r.line);
        EXPECT_EQ(LogRecorder::count(r.line, KARVEX_LOG_ERROR), 1u);
        size_t errors = 0;
        for (const LogLine& line : LogRecorder::lines()) {
            errors += line.priority == KARVEX_LOG_ERROR;
        }
        EXPECT_EQ(errors, 1u);
        EXPECT_EQ(planes.y, before.y);
        EXPECT_EQ(planes.chroma, before.chroma);
    }
    // The planes as they are hold the frame.
    Planes planes = planesOf(input, shape, Arrangement::Nv21Pairs, 48);
    const auto [u, v] = planes.uv();
    EXPECT_TRUE(render.applyFilter(width, height, planes.luma(), u, v));
    EXPECT_TRUE(render.lastCallSucceeded());
}

// One frame of a sequence: a geometry and layout, handed over in one buffer, two buffers or as
// planes of its own (I420).
struct Step {
    FrameShape shape;
    enum Form { OneBuffer, TwoBuffers, Planes } form;
};

// A change of geometry or layout with setYUVsize (or a plane call between frames), without a
// new selection, keeps the selection's picture: every frame equals the one an engine gives that
// selects the look again after the geometry (as a fresh engine does, the first frame a fresh
// one), for the grain presets with and without a vignette.
TEST_F(FrameLayoutTest, GeometryAndLayoutChangesKeepTheSelectionsPicture) {
    const Step steps[] = {
        {{YV12, 160, 120, 160, 120}, Step::OneBuffer},
        {{NV12, 160, 120, 160, 120}, Step::OneBuffer},
        {{NV21, 160, 120, 160, 120}, Step::TwoBuffers},
        {{YV12, 162, 118, 164, 120}, Step::TwoBuffers},
        {{NV21, 160, 120, 160, 120}, Step::Planes},
        {{NV12, 160, 120, 160, 120}, Step::OneBuffer},
        {{NV21, 158, 117, 162, 117}, Step::OneBuffer},
    };
    const auto run = [&](KarvexRenderInternal& e, const Step& step) {
        std::vector<uint8_t> frame = frameOf(step.shape);
        if (step.form != Step::Planes) {
            return filtered(e, frame, step.shape, step.form == Step::TwoBuffers);
        }
        Planes planes =
            planesOf(frame, step.shape, Arrangement::PlanarUFirst, (step.shape.width + 1) / 2);
        const auto [u, v] = planes.uv();
        e.applyFilter(step.shape.width, step.shape.height, planes.luma(), u, v);
        planes.y.insert(planes.y.end(), planes.chroma.begin(), planes.chroma.end());
        return planes.y;
    };
    for (const char* id : {kGrainVignette, kGrain}) {
        KarvexRenderInternal changing;
        changing.init(true);
        changing.setStaticLUTPath(tables->path().c_str());
        changing.setYUVsize(steps[0].shape.width, steps[0].shape.height, steps[0].shape.stride,
                            steps[0].shape.scanline, steps[0].shape.type);
        changing.initFilterByStrID(id, 0);
        KarvexRenderInternal selecting;
        selecting.init(true);
        selecting.setStaticLUTPath(tables->path().c_str());
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(id) + ", step of layout " + std::to_string(step.shape.type) +
                         ", " + std::to_string(step.shape.width) + "x" +
                         std::to_string(step.shape.height) + ", form " + std::to_string(step.form));
            selecting.setYUVsize(step.shape.width, step.shape.height, step.shape.stride,
                                 step.shape.scanline, step.shape.type);
            selecting.initFilterByStrID(id, 0);
            const std::vector<uint8_t> want = run(selecting, step);
            const std::vector<uint8_t> got = run(changing, step);
            ASSERT_EQ(got.size(), want.size());
            size_t differ = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                differ += got[i] != want[i];
            }
            EXPECT_EQ(differ, 0u);
        }
    }
}

struct ChromaRowsCase {
    const char* name;
    FrameShape shape;
    Step::Form form;
    Arrangement arrangement; // of the plane form
};

void PrintTo(const ChromaRowsCase& c, std::ostream* out) {
    *out << c.name;
}

class ChromaRowsTest : public FrameLayoutTest,
                       public testing::WithParamInterface<std::tuple<ChromaRowsCase, int>> {};

// Every chroma row a frame has is filtered, on both roads, at heights that are not a multiple of
// 4 and odd ones: with every colour mapped to one red, every chroma sample turns red; the bytes
// beside the picture stay as they were. (A YV12 frame in one buffer has 2 * (height / 4) chroma
// rows: a frame of 3 rows has none.)
TEST_P(ChromaRowsTest, EveryChromaRowIsFiltered) {
    ChromaRowsCase c = std::get<0>(GetParam());
    const int height = std::get<1>(GetParam());
    c.shape.height = height;
    c.shape.scanline = height;
    const std::vector<uint8_t> input = frameOf(c.shape);
    // Red: Y 90, U 92, V 217.
    const auto red = [](int u, int v) { return u < 110 && v > 200; };
    for (const unsigned flags : {0u, KARVEX_EFFECT_FRINGING}) {
        SCOPED_TRACE(flags == 0 ? "packed road" : "effect road");
        engine.initFilterByStrID(kRed, flags);
        int rows = 0;
        if (c.form != Step::Planes) {
            const std::vector<uint8_t> out =
                filtered(engine, input, c.shape, c.form == Step::TwoBuffers);
            const Chroma chroma = chromaOf(out, c.shape);
            rows = chroma.rows;
            for (size_t i = 0; i < chroma.u.size(); ++i) {
                ASSERT_TRUE(red(chroma.u[i], chroma.v[i]))
                    << "sample " << i % chroma.columns << " of row " << i / chroma.columns << ": U "
                    << int(chroma.u[i]) << ", V " << int(chroma.v[i]);
            }
            EXPECT_EQ(compareFrames(out, out, input, c.shape).padding, 0u);
        } else {
            Planes planes = planesOf(input, c.shape, c.arrangement,
                                     c.arrangement == Arrangement::PlanarUFirst ? c.shape.stride / 2
                                                                                : c.shape.stride);
            const Planes before = planes;
            const auto [u, v] = planes.uv();
            engine.applyFilter(c.shape.width, height, planes.luma(), u, v);
            rows = (height + 1) / 2;
            for (int j = 0; j < rows; ++j) {
                for (int i = 0; i < (c.shape.width + 1) / 2; ++i) {
                    const int us = planes.chroma[planes.at(i, j, true)];
                    const int vs = planes.chroma[planes.at(i, j, false)];
                    ASSERT_TRUE(red(us, vs))
                        << "sample " << i << " of row " << j << ": U " << us << ", V " << vs;
                }
            }
            for (size_t at = 0; at < planes.y.size(); ++at) {
                if (static_cast<int>(at % planes.yStride) >= c.shape.width) {
                    ASSERT_EQ(planes.y[at], before.y[at]) << "Y padding at " << at;
                }
            }
        }
        EXPECT_EQ(rows, c.shape.type == YV12 && c.form != Step::Planes ? 2 * (height / 4)
                                                                       : (height + 1) / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndHeights, ChromaRowsTest,
    testing::Combine(
        testing::Values(
            // The chroma right after the Y rows, and planes apart.
            ChromaRowsCase{
                "Nv21OneBuffer", {NV21, 66, 0, 68, 0}, Step::OneBuffer, Arrangement::Nv21Pairs},
            ChromaRowsCase{
                "Nv12TwoBuffers", {NV12, 66, 0, 66, 0}, Step::TwoBuffers, Arrangement::Nv12Pairs},
            ChromaRowsCase{
                "Yv12OneBuffer", {YV12, 64, 0, 64, 0}, Step::OneBuffer, Arrangement::PlanarVFirst},
            ChromaRowsCase{"Yv12TwoBuffers",
                           {YV12, 66, 0, 68, 0},
                           Step::TwoBuffers,
                           Arrangement::PlanarVFirst},
            ChromaRowsCase{
                "I420Planes", {NV21, 64, 0, 64, 0}, Step::Planes, Arrangement::PlanarUFirst},
            ChromaRowsCase{
                "Nv21Planes", {NV21, 66, 0, 68, 0}, Step::Planes, Arrangement::Nv21Pairs}),
        testing::Values(238, 237, 9, 3)),
    [](const testing::TestParamInfo<std::tuple<ChromaRowsCase, int>>& info) {
        return std::string(std::get<0>(info.param).name) + "Height" +
               std::to_string(std::get<1>(info.param));
    });

} // namespace
