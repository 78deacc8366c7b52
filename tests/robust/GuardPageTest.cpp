// The caller's frame at the very edge of its memory: each plane ends right after its last
// visible pixel (the Y row's width bytes, the chroma that serves the visible pixels of the last
// chroma row) and is followed by a page that may be neither read nor written (or its first byte
// is preceded by one), so any access outside the visible bytes faults. Frames go in one buffer,
// in separate Y and chroma buffers, and as three planes of their own. Each run goes on in a
// child process of its own, which names every frame before filtering it: a fault fails the
// test with the frame it happened in instead of ending the suite.
#include "RobustSupport.h"

#include "TestContext.h"
#include "base/CallStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr uint8_t kPadding = 0x3C;

// Widths equal to the stride and below it, strides that are multiples of 4 and that leave a
// margin of 1, 2 or 3, scanlines equal to the height and above it, odd widths and heights.
// Odd heights with the chroma right after the Y rows, and frames of 9 and 3 rows.
const FrameGeometry kShapes[] = {
    {64, 48, 64, 48, NV21}, {64, 48, 80, 48, NV21}, {62, 46, 66, 52, NV21}, {63, 47, 65, 49, NV21},
    {61, 40, 61, 44, NV21}, {64, 48, 67, 48, NV21}, {38, 9, 40, 9, NV21},   {10, 3, 12, 3, NV21},
};
// Frames of more rows than the largest texture holds: with a context of its own the engine
// folds two rows into one texture row.
const FrameGeometry kTallShapes[] = {
    {64, 10920, 64, 10924, NV21},
    {62, 10918, 66, 10924, NV21},
    {62, 10917, 64, 10920, NV21},
};
const INPUT_YUV_TYPE kTypes[] = {NV21, NV12, YV12};
const Road kRoads[] = {Road::Packed, Road::Effect, Road::Sprites};

// Where the engine renders: on its own context, or on the caller's, which left its pixel
// store set for its own uploads and read-backs.
enum class Host { OwnContext, CallerContext };

// How the frame is handed over: one buffer, Y and chroma buffers, or three planes (the chroma
// of NV21 and NV12 frames interleaved in one buffer, of YV12 frames in two planes apart).
enum class Form { OneBuffer, TwoBuffers, Planes };

struct GuardedRun {
    GuardedBuffer::Side side;
    Form form;
    Host host;
};

const char* formName(Form form) {
    switch (form) {
    case Form::OneBuffer:
        return "one buffer";
    case Form::TwoBuffers:
        return "two buffers";
    case Form::Planes:
        return "planes";
    }
    return "?";
}

std::string describe(const GuardedRun& run) {
    std::string text = run.side == GuardedBuffer::Side::After ? "guard after" : "guard before";
    text += std::string(", ") + formName(run.form);
    text += run.host == Host::OwnContext ? ", own context" : ", caller context";
    return text;
}

void PrintTo(const GuardedRun& run, std::ostream* out) {
    *out << describe(run);
}

std::string runName(const testing::TestParamInfo<GuardedRun>& info) {
    const GuardedRun& run = info.param;
    std::string name = run.side == GuardedBuffer::Side::After ? "GuardAfter" : "GuardBefore";
    name += run.form == Form::OneBuffer    ? "OneBuffer"
            : run.form == Form::TwoBuffers ? "TwoBuffers"
                                           : "Planes";
    name += run.host == Host::OwnContext ? "OwnContext" : "CallerContext";
    return name;
}

// The buffers a form hands over, each ending right after its last visible pixel.
std::vector<std::vector<uint8_t>> buffersOf(Form form, const FrameGeometry& g,
                                            const std::vector<uint8_t>& frame) {
    const size_t chroma = static_cast<size_t>(g.stride) * g.scanline;
    const auto slice = [&](size_t from, size_t bytes) {
        return std::vector<uint8_t>(frame.begin() + from, frame.begin() + from + bytes);
    };
    switch (form) {
    case Form::OneBuffer:
        return {slice(0, chroma + chromaEnd(g))};
    case Form::TwoBuffers:
        return {slice(0, lumaEnd(g)), slice(chroma, chromaEnd(g))};
    case Form::Planes:
        break;
    }
    const int columns = (g.width + 1) / 2;
    const int rows = (g.height + 1) / 2;
    if (g.type != YV12) {
        return {slice(0, lumaEnd(g)),
                slice(chroma, static_cast<size_t>(rows - 1) * g.stride + 2 * columns)};
    }
    // Planes apart of half the stride, V then U, with the samples the layout carries.
    const int pitch = (g.stride + 1) / 2;
    const size_t planeBytes = static_cast<size_t>(rows - 1) * pitch + columns;
    std::vector<uint8_t> v(planeBytes), u(planeBytes);
    const size_t uPlane = static_cast<size_t>(g.height / 4) * g.stride;
    const int carried = 2 * (g.height / 4);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const int r = std::min(j, std::max(carried - 1, 0));
            const size_t at = chroma + static_cast<size_t>(r / 2) * g.stride +
                              (r % 2) * (g.width / 2) + std::min(i, std::max(g.width / 2 - 1, 0));
            v[static_cast<size_t>(j) * pitch + i] = frame[at];
            u[static_cast<size_t>(j) * pitch + i] = frame[at + uPlane];
        }
    }
    return {slice(0, lumaEnd(g)), v, u};
}

// Whether the planes form can carry the frame: an odd width needs room for its last chroma pair.
bool planesHold(const FrameGeometry& g) {
    return g.type == YV12 || 2 * ((g.width + 1) / 2) <= g.stride;
}

// Filters the frame held in `buffers` (as buffersOf lays them out); whether the call succeeded.
bool filterBuffers(KarvexRenderInternal& engine, Form form, const FrameGeometry& g,
                   const std::vector<uint8_t*>& buffers, const std::vector<size_t>& sizes) {
    const karvex::CallStatusScope status(engine.lastCall());
    switch (form) {
    case Form::OneBuffer:
        engine.applyFilter(buffers[0], g.type);
        break;
    case Form::TwoBuffers:
        engine.applyFilter(buffers[0], buffers[1], g.type);
        break;
    case Form::Planes: {
        const KarvexPlane y{buffers[0], static_cast<int>(sizes[0]), g.stride, 1};
        if (g.type == YV12) {
            const int pitch = (g.stride + 1) / 2;
            const KarvexPlane v{buffers[1], static_cast<int>(sizes[1]), pitch, 1};
            const KarvexPlane u{buffers[2], static_cast<int>(sizes[2]), pitch, 1};
            engine.applyFilter(g.width, g.height, y, u, v);
            break;
        }
        const int chroma = static_cast<int>(sizes[1]);
        const KarvexPlane first{buffers[1], chroma, g.stride, 2};
        const KarvexPlane second{buffers[1] + 1, chroma - 1, g.stride, 2};
        engine.applyFilter(g.width, g.height, y, g.type == NV12 ? first : second,
                           g.type == NV12 ? second : first);
        break;
    }
    }
    return engine.lastCall().succeeded();
}

// Pixel-store settings a caller may leave behind: rows padded to 8 bytes, rows of 4096
// pixels, skipped rows and pixels, for uploads and read-backs alike, and pixel buffers
// bound for both.
void disturbPixelStore() {
    static GLuint buffers[2] = {0, 0};
    if (buffers[0] == 0) {
        glGenBuffers(2, buffers);
        for (int i = 0; i < 2; ++i) {
            const GLenum target = i == 0 ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
            glBindBuffer(target, buffers[i]);
            glBufferData(target, 4096, nullptr, GL_STREAM_COPY);
        }
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[0]);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[1]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 4096);
    glPixelStorei(GL_PACK_ROW_LENGTH, 4096);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 5);
    glPixelStorei(GL_PACK_SKIP_ROWS, 5);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 3);
}

// GL's initial pixel store, without pixel buffers.
void restorePixelStore() {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (GLenum name : {GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                        GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS}) {
        glPixelStorei(name, 0);
    }
}

// The frame filtered in memory of the engine's choosing and then at the edge of guard pages;
// both must succeed and agree. Returns whether they did.
bool guardedFrameMatches(KarvexRenderInternal& engine, const FrameGeometry& g,
                         const GuardedRun& run, const std::vector<uint8_t>& input) {
    if (run.host == Host::CallerContext) {
        restorePixelStore();
    }
    std::vector<std::vector<uint8_t>> expected = buffersOf(run.form, g, input);
    std::vector<uint8_t*> pointers;
    std::vector<size_t> sizes;
    for (std::vector<uint8_t>& buffer : expected) {
        // An empty buffer still needs an address.
        buffer.reserve(1);
        pointers.push_back(buffer.data());
        sizes.push_back(buffer.size());
    }
    if (!filterBuffers(engine, run.form, g, pointers, sizes)) {
        std::fprintf(stderr, "  refused in the heap: %s\n", engine.lastCall().error());
        return false;
    }
    if (run.host == Host::CallerContext) {
        disturbPixelStore();
    }
    const std::vector<std::vector<uint8_t>> inputs = buffersOf(run.form, g, input);
    std::vector<std::unique_ptr<GuardedBuffer>> guarded;
    pointers.clear();
    for (const std::vector<uint8_t>& bytes : inputs) {
        guarded.push_back(std::make_unique<GuardedBuffer>(bytes.size(), run.side));
        if (!guarded.back()->data()) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), guarded.back()->data());
        pointers.push_back(guarded.back()->data());
    }
    if (!filterBuffers(engine, run.form, g, pointers, sizes)) {
        std::fprintf(stderr, "  refused at the guard pages: %s\n", engine.lastCall().error());
        return false;
    }
    bool same = true;
    for (size_t b = 0; b < inputs.size(); ++b) {
        const Difference d =
            largestDifference(guarded[b]->data(), expected[b].data(), expected[b].size());
        if (d.largest != 0) {
            std::fprintf(stderr, "  buffer %zu differs by %d at byte %zu from the heap's\n", b,
                         d.largest, d.at);
            same = false;
        }
    }
    return same;
}

// Every shape in every layout on every road; the count of frames that went wrong.
int runGuardedFrames(const GuardedRun& run) {
    TableDirectory tables;
    std::unique_ptr<TestContext> context;
    if (run.host == Host::CallerContext) {
        context = std::make_unique<TestContext>();
        if (!context->valid()) {
            std::fprintf(stderr, "no caller context\n");
            return 1;
        }
    }
    KarvexRenderInternal engine;
    engine.init(run.host == Host::OwnContext);
    engine.setStaticLUTPath(tables.path());

    std::vector<FrameGeometry> shapes(std::begin(kShapes), std::end(kShapes));
    if (run.host == Host::OwnContext) {
        shapes.insert(shapes.end(), std::begin(kTallShapes), std::end(kTallShapes));
    }
    int failures = 0;
    int seed = 0;
    for (const FrameGeometry& shape : shapes) {
        for (INPUT_YUV_TYPE type : kTypes) {
            FrameGeometry g = shape;
            g.type = type;
            engine.setYUVsize(g.width, g.height, g.stride, g.scanline, g.type);
            const std::vector<uint8_t> input = gradientFrame(g, kPadding, ++seed);
            if (run.form == Form::Planes && !planesHold(g)) {
                continue;
            }
            for (Road road : kRoads) {
                std::fprintf(stderr, "%s, %s road, %s\n", karvex::test::describe(g).c_str(),
                             roadName(road), describe(run).c_str());
                selectRoad(engine, road);
                if (!guardedFrameMatches(engine, g, run, input)) {
                    ++failures;
                }
            }
        }
    }
    return failures;
}

class GuardPageTest : public testing::TestWithParam<GuardedRun> {};

TEST_P(GuardPageTest, NoByteOutsideTheFrameIsReadOrWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const GuardedRun run = GetParam();
    EXPECT_EXIT(std::_Exit(runGuardedFrames(run) == 0 ? 0 : 1), testing::ExitedWithCode(0), "")
        << describe(run);
}

std::vector<GuardedRun> everyRun() {
    std::vector<GuardedRun> runs;
    for (Host host : {Host::OwnContext, Host::CallerContext}) {
        for (Form form : {Form::OneBuffer, Form::TwoBuffers, Form::Planes}) {
            for (GuardedBuffer::Side side :
                 {GuardedBuffer::Side::After, GuardedBuffer::Side::Before}) {
                runs.push_back({side, form, host});
            }
        }
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(EdgesFormsAndContexts, GuardPageTest, testing::ValuesIn(everyRun()),
                         runName);

} // namespace
