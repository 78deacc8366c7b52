// The caller's frame at the very edge of its memory: its last byte is followed (or its first
// byte preceded) by a page that may be neither read nor written, so any access outside the
// frame faults. Each run goes on in a child process of its own, which names every frame
// before filtering it: a fault fails the test with the frame it happened in instead of
// ending the suite.
#include "RobustSupport.h"

#include "TestContext.h"

#include <gtest/gtest.h>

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
const FrameGeometry kShapes[] = {
    {64, 48, 64, 48, NV21}, {64, 48, 80, 48, NV21}, {62, 46, 66, 52, NV21},
    {63, 47, 65, 49, NV21}, {61, 40, 61, 44, NV21}, {64, 48, 67, 48, NV21},
};
// Frames of more rows than the largest texture holds: with a context of its own the engine
// folds two rows into one texture row.
const FrameGeometry kTallShapes[] = {
    {64, 10920, 64, 10924, NV21},
    {62, 10918, 66, 10924, NV21},
};
const INPUT_YUV_TYPE kTypes[] = {NV21, NV12, YV12};
const Road kRoads[] = {Road::Packed, Road::Effect, Road::Sprites};

// Where the engine renders: on its own context, or on the caller's, which left its pixel
// store set for its own uploads and read-backs.
enum class Host { OwnContext, CallerContext };

struct GuardedRun {
    GuardedBuffer::Side side;
    bool twoBuffers;
    Host host;
};

std::string describe(const GuardedRun& run) {
    std::string text = run.side == GuardedBuffer::Side::After ? "guard after" : "guard before";
    text += run.twoBuffers ? ", two buffers" : ", one buffer";
    text += run.host == Host::OwnContext ? ", own context" : ", caller context";
    return text;
}

void PrintTo(const GuardedRun& run, std::ostream* out) {
    *out << describe(run);
}

std::string runName(const testing::TestParamInfo<GuardedRun>& info) {
    const GuardedRun& run = info.param;
    std::string name = run.side == GuardedBuffer::Side::After ? "GuardAfter" : "GuardBefore";
    name += run.twoBuffers ? "TwoBuffers" : "OneBuffer";
    name += run.host == Host::OwnContext ? "OwnContext" : "CallerContext";
    return name;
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

// The frame filtered in memory of the engine's choosing and then at the edge of a guard
// page; both must agree. Returns whether they did.
bool guardedFrameMatches(KarvexRenderInternal& engine, const FrameGeometry& g,
                         const GuardedRun& run, const std::vector<uint8_t>& input) {
    if (run.host == Host::CallerContext) {
        restorePixelStore();
    }
    const std::vector<uint8_t> expected = filtered(engine, input, g, run.twoBuffers);
    if (run.host == Host::CallerContext) {
        disturbPixelStore();
    }
    std::vector<uint8_t> out(input.size());
    if (run.twoBuffers) {
        const size_t luma = static_cast<size_t>(g.stride) * g.scanline;
        GuardedBuffer y(luma, run.side);
        GuardedBuffer uv(luma / 2, run.side);
        if (!y.data() || !uv.data()) {
            return false;
        }
        std::memcpy(y.data(), input.data(), luma);
        std::memcpy(uv.data(), input.data() + luma, luma / 2);
        engine.applyFilter(y.data(), uv.data(), g.type);
        std::memcpy(out.data(), y.data(), luma);
        std::memcpy(out.data() + luma, uv.data(), luma / 2);
    } else {
        GuardedBuffer frame(input.size(), run.side);
        if (!frame.data()) {
            return false;
        }
        std::memcpy(frame.data(), input.data(), input.size());
        engine.applyFilter(frame.data(), g.type);
        std::memcpy(out.data(), frame.data(), input.size());
    }
    const Difference d = largestDifference(out.data(), expected.data(), out.size());
    if (d.largest != 0) {
        std::fprintf(stderr, "  differs by %d at byte %zu from the frame filtered in the heap\n",
                     d.largest, d.at);
    }
    return d.largest == 0;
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

INSTANTIATE_TEST_SUITE_P(
    EdgesFormsAndContexts, GuardPageTest,
    testing::Values(GuardedRun{GuardedBuffer::Side::After, false, Host::OwnContext},
                    GuardedRun{GuardedBuffer::Side::Before, false, Host::OwnContext},
                    GuardedRun{GuardedBuffer::Side::After, true, Host::OwnContext},
                    GuardedRun{GuardedBuffer::Side::Before, true, Host::OwnContext},
                    GuardedRun{GuardedBuffer::Side::After, false, Host::CallerContext},
                    GuardedRun{GuardedBuffer::Side::Before, false, Host::CallerContext},
                    GuardedRun{GuardedBuffer::Side::After, true, Host::CallerContext},
                    GuardedRun{GuardedBuffer::Side::Before, true, Host::CallerContext}),
    runName);

} // namespace
