// Geometries that describe no frame, or a frame too large for 32-bit sizes or for the GPU's
// textures: the engine refuses them where they enter (setYUVsize) with a log line, and every
// frame given with them comes back unchanged, without a byte read or written, on every road.
// The refused geometries run in child processes, so that a fault fails a test instead of
// ending the suite.
#include "RobustSupport.h"

#include "LogRecorder.h"
#include "TestContext.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr uint8_t kPadding = 0x5D;
constexpr uint8_t kPattern = 0xC3;
// The buffer handed over with a refused geometry: far smaller than the geometry claims, and
// followed by a guard page, so that any access to it beyond this faults.
constexpr size_t kSmallBuffer = 4096;
constexpr FrameGeometry kValid{64, 48, 64, 48, NV21};
constexpr int kError = 6; // KARVEX_LOG_ERROR
const char kNoGeometry[] = "applyFilter(): no frame geometry from setYUVsize(); the frame is "
                           "unchanged";

struct Refused {
    const char* name;
    int width, height, stride, scanline;
};

const Refused kRefused[] = {
    {"stride below width", 64, 48, 60, 48},
    {"scanline below height", 64, 48, 64, 40},
    {"zero width", 0, 48, 64, 48},
    {"zero height", 64, 0, 64, 48},
    {"zero stride", 64, 48, 0, 48},
    {"zero scanline", 64, 48, 64, 0},
    {"all zero", 0, 0, 0, 0},
    {"negative width", -64, 48, 64, 48},
    {"negative height", 64, -48, 64, 48},
    {"negative stride", 64, 48, -64, 48},
    {"negative scanline", 64, 48, 64, -48},
    {"all negative", -4, -4, -4, -4},
    {"stride times scanline of 2^32", 64, 48, 65536, 65536},
    {"stride times scanline above 2^32", 640, 480, 70000, 70000},
    {"stride times scanline above 2^31", 46341, 46341, 46341, 46341},
    {"frame bytes above 2^31", 40000, 40000, 40000, 40000},
    {"largest stride", 64, 48, INT_MAX, 48},
    {"largest scanline", 1, 1, 1, INT_MAX},
};

std::string refusalLine(const Refused& r) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "setYUVsize(): width = %d, height = %d, stride = %d, scanline = %d do not "
                  "describe a frame; frames are left unchanged",
                  r.width, r.height, r.stride, r.scanline);
    return line;
}

bool holdsPattern(const GuardedBuffer& buffer) {
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer.data()[i] != kPattern) {
            return false;
        }
    }
    return true;
}

// Every refused geometry in both layouts and both forms on one road, each after a valid
// geometry whose frames were filtered, and a valid geometry again afterwards; the count of
// checks that failed.
int runRefusedGeometries(Road road) {
    TableDirectory tables;
    KarvexRenderInternal engine;
    engine.init(true);
    engine.setStaticLUTPath(tables.path());
    const std::vector<uint8_t> input = gradientFrame(kValid, kPadding, 3);
    int failures = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "  %s\n", what.c_str());
        ++failures;
    };
    for (const Refused& r : kRefused) {
        for (INPUT_YUV_TYPE type : {NV21, YV12}) {
            for (bool twoBuffers : {false, true}) {
                std::fprintf(stderr, "%s, %s, %s, %s road\n", r.name,
                             type == YV12 ? "YV12" : "NV21",
                             twoBuffers ? "two buffers" : "one buffer", roadName(road));
                FrameGeometry valid = kValid;
                valid.type = type;
                engine.setYUVsize(valid.width, valid.height, valid.stride, valid.scanline, type);
                selectRoad(engine, road);
                const std::vector<uint8_t> before = filtered(engine, input, valid, twoBuffers);

                LogRecorder::clear();
                engine.setYUVsize(r.width, r.height, r.stride, r.scanline, type);
                if (LogRecorder::count(refusalLine(r), kError) != 1) {
                    fail("no refusal line: " + refusalLine(r));
                }
                GuardedBuffer y(kSmallBuffer, GuardedBuffer::Side::After);
                GuardedBuffer uv(kSmallBuffer, GuardedBuffer::Side::After);
                std::memset(y.data(), kPattern, y.size());
                std::memset(uv.data(), kPattern, uv.size());
                if (twoBuffers) {
                    engine.applyFilter(y.data(), uv.data(), type);
                } else {
                    engine.applyFilter(y.data(), type);
                }
                if (!holdsPattern(y) || !holdsPattern(uv)) {
                    fail("the frame changed");
                }
                if (LogRecorder::count(kNoGeometry, kError) != 1) {
                    fail("no line for the unchanged frame");
                }

                engine.setYUVsize(valid.width, valid.height, valid.stride, valid.scanline, type);
                const std::vector<uint8_t> after = filtered(engine, input, valid, twoBuffers);
                if (largestDifference(after.data(), before.data(), after.size()).largest != 0) {
                    fail("the valid geometry afterwards filters differently");
                }
            }
        }
    }
    return failures;
}

class RefusedGeometryTest : public testing::TestWithParam<Road> {};

TEST_P(RefusedGeometryTest, FramesComeBackUntouchedWithALogLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Road road = GetParam();
    EXPECT_EXIT(std::_Exit(runRefusedGeometries(road) == 0 ? 0 : 1), testing::ExitedWithCode(0), "")
        << roadName(road) << " road";
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, RefusedGeometryTest,
                         testing::Values(Road::Packed, Road::Effect, Road::Sprites),
                         [](const testing::TestParamInfo<Road>& info) {
                             return std::string(roadName(info.param));
                         });

// Frames that fit 32-bit sizes but not the GPU's largest texture (16384 with llvmpipe) on one
// road or both; a caller context does not fold tall frames, an own context does.
struct Oversized {
    const char* name;
    FrameGeometry g;
    bool ownContext;
    bool packedFits;
    bool effectFits;
};

const Oversized kOversized[] = {
    {"rows beyond the largest texture, unfolded", {64, 12000, 64, 12000, NV21}, false, false, true},
    {"a stride beyond four times the largest texture",
     {64, 48, 80000, 48, NV12},
     false,
     false,
     true},
    {"rows beyond the largest texture even folded",
     {64, 21848, 64, 21848, NV21},
     true,
     false,
     false},
    {"a width beyond the largest texture", {17000, 8, 17000, 8, NV21}, true, true, false},
};

const char kPackedTooLarge[] = "setYUVsize(): the packed frame of ";
const char kEffectTooLarge[] = "setYUVsize(): the frame of ";
const char kEffectUnchanged[] =
    "applyFilter(): the frame exceeds the largest texture; the frame is unchanged";

// Each oversized frame on the road that cannot hold it comes back unchanged with the lines of
// its refusal, and is filtered on the road that can; the count of checks that failed.
int runOversizedFrames() {
    TableDirectory tables;
    int failures = 0;
    auto fail = [&](const char* name, const std::string& what) {
        std::fprintf(stderr, "  %s: %s\n", name, what.c_str());
        ++failures;
    };
    for (const Oversized& o : kOversized) {
        std::fprintf(stderr, "%s (%s)\n", o.name, describe(o.g).c_str());
        std::unique_ptr<TestContext> context;
        if (!o.ownContext) {
            context = std::make_unique<TestContext>();
        }
        KarvexRenderInternal engine;
        engine.init(o.ownContext);
        engine.setStaticLUTPath(tables.path());
        LogRecorder::clear();
        engine.setYUVsize(o.g.width, o.g.height, o.g.stride, o.g.scanline, o.g.type);
        if (LogRecorder::countPrefix(kPackedTooLarge) != (o.packedFits ? 0u : 1u)) {
            fail(o.name, "packed refusal line");
        }
        if (LogRecorder::countPrefix(kEffectTooLarge) != (o.effectFits ? 0u : 1u)) {
            fail(o.name, "effect refusal line");
        }
        const std::vector<uint8_t> input = gradientFrame(o.g, kPadding, 5);
        for (Road road : {Road::Packed, Road::Effect}) {
            const bool fits = road == Road::Packed ? o.packedFits : o.effectFits;
            selectRoad(engine, road);
            LogRecorder::clear();
            const std::vector<uint8_t> out = filtered(engine, input, o.g, false);
            const int changed = largestDifference(out.data(), input.data(), out.size()).largest;
            if (fits != (changed > 0)) {
                fail(o.name, std::string(roadName(road)) + (fits ? " road left the frame unchanged"
                                                                 : " road changed the frame"));
            }
            const char* unchangedLine = road == Road::Packed ? kNoGeometry : kEffectUnchanged;
            if (LogRecorder::count(unchangedLine, kError) != (fits ? 0u : 1u)) {
                fail(o.name, std::string(roadName(road)) + " road: line for the unchanged frame");
            }
            if (LogRecorder::countPrefix("Open GL Error") != 0) {
                fail(o.name, std::string(roadName(road)) + " road: GL errors");
            }
        }
    }
    return failures;
}

TEST(OversizedGeometryTest, TheRoadThatCannotHoldTheFrameLeavesItUnchanged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(runOversizedFrames() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
