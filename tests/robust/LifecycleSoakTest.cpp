// Long runs of the engine's whole life: made, initialised, fed frames on every road and
// destroyed, again and again, alone or several at once. Every cycle must give back every GL
// name it made and leave the process no larger than the same cycles without the engine leave
// it; `make soak` runs 1000 cycles (KARVEX_SOAK_CYCLES), the ordinary suite a few.
#include "RobustSupport.h"

#include "LogRecorder.h"
#include "TestContext.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kDefaultCycles = 30;
// Cycles before the first memory reading: the shader cache, the driver's pools and the heap
// reach their working size in the first few.
constexpr int kWarmUpCycles = 5;
// Resident growth allowed after warm-up. One cycle's engine holds well over 10 MiB (the grain
// image and its mipmaps, the overlay, the sprite images, the programs), so a leaked engine,
// context or image shows at once; the allowance covers the heap's and the driver's pooling.
constexpr size_t kMemoryMargin = size_t(4) << 20;
// Resident growth allowed per cycle that terminates and initialises the display again.
constexpr double kDisplayReopenAllowance = 64 * 1024;
constexpr uint8_t kPadding = 0x6B;
constexpr FrameGeometry kGeometry{64, 48, 64, 48, NV21};
constexpr int kEngines = 3;

int cycles() {
    return countFromEnvironment("KARVEX_SOAK_CYCLES", kDefaultCycles);
}

double mebibytes(size_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

// One stream's worth of work on an initialised engine: plain frames, then the effect road
// and the sprite filter, each in the one-buffer and the two-buffer form, and a pause in
// between. Returns every output in order.
std::vector<std::vector<uint8_t>> exercise(KarvexRenderInternal& engine,
                                           const TableDirectory& tables) {
    // The recorder keeps every log line of the run; a cycle's lines must not add up.
    LogRecorder::clear();
    std::vector<std::vector<uint8_t>> outputs;
    engine.setStaticLUTPath(tables.path());
    engine.setYUVsize(kGeometry.width, kGeometry.height, kGeometry.stride, kGeometry.scanline,
                      kGeometry.type);
    const std::vector<uint8_t> frame = gradientFrame(kGeometry, kPadding, 1);
    for (Road road : {Road::Packed, Road::Effect, Road::Sprites}) {
        selectRoad(engine, road);
        outputs.push_back(filtered(engine, frame, kGeometry, false));
        outputs.push_back(filtered(engine, frame, kGeometry, true));
    }
    engine.clearCache();
    outputs.push_back(filtered(engine, frame, kGeometry, false));
    return outputs;
}

// What a freshly made engine gives for one cycle, on a caller context of its own, and the
// programs it built for it.
struct Reference {
    std::vector<std::vector<uint8_t>> outputs;
    std::vector<ProgramSources> programs;
};

const Reference& reference() {
    static const Reference made = [] {
        TableDirectory tables;
        TestContext context;
        KarvexRenderInternal engine;
        engine.init(false);
        Reference result;
        result.outputs = exercise(engine, tables);
        result.programs = livePrograms();
        return result;
    }();
    return made;
}

const std::vector<std::vector<uint8_t>>& referenceOutputs() {
    return reference().outputs;
}

// The outputs must match the reference, and the effect and sprite frames must differ from
// the input, so that a cycle whose frames came back untouched cannot pass.
void expectReferenceOutputs(const std::vector<std::vector<uint8_t>>& outputs, int cycle) {
    const std::vector<std::vector<uint8_t>>& reference = referenceOutputs();
    ASSERT_EQ(outputs.size(), reference.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Difference d =
            largestDifference(outputs[i].data(), reference[i].data(), outputs[i].size());
        ASSERT_EQ(d.largest, 0) << "cycle " << cycle << ", frame " << i << ", byte " << d.at;
    }
}

TEST(LifecycleSoakTest, ReferenceFramesAreFiltered) {
    const std::vector<std::vector<uint8_t>>& reference = referenceOutputs();
    const std::vector<uint8_t> input = gradientFrame(kGeometry, kPadding, 1);
    // Packed and effect frames, then sprite frames: the identity table keeps the colours of
    // the plain frames; fringing, bloom, blocks and sprites change the others.
    EXPECT_LE(visibleDifference(reference[0], input, kGeometry), 3);
    EXPECT_LE(visibleDifference(reference[1], input, kGeometry), 3);
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_GE(visibleDifference(reference[i], input, kGeometry), 10) << "frame " << i;
    }
}

TEST(LifecycleSoakTest, EveryCycleOnACallerContextLeavesNoGlName) {
    referenceOutputs();
    TableDirectory tables;
    TestContext context;
    ASSERT_TRUE(context.valid());
    ASSERT_EQ(aliveNames().total(), 0u) << aliveNames().describe();
    const int count = cycles();
    size_t checked = 0;
    for (int cycle = 0; cycle < count; ++cycle) {
        auto engine = std::make_unique<KarvexRenderInternal>();
        engine->init(false);
        expectReferenceOutputs(exercise(*engine, tables), cycle);
        if (cycle == 0) {
            // The probe must see what the engine made, or its silence proves nothing.
            const GlNames alive = aliveNames();
            EXPECT_GE(alive.textures.size(), 6u);
            EXPECT_GE(alive.framebuffers.size(), 2u);
            EXPECT_GE(alive.programs.size(), 10u);
        }
        checked += aliveNames().total();
        engine.reset();
        const GlNames left = aliveNames();
        ASSERT_EQ(left.total(), 0u) << "cycle " << cycle << " left " << left.describe();
    }
    std::printf("[ figures  ] %d cycles on a caller context, %zu names checked dead\n", count,
                checked);
}

// An idle engine with a context of its own keeps the display initialised, so that the cycles
// measured next make and destroy everything of their own (context, surface, GL objects, heap)
// but not the driver's display.
std::unique_ptr<KarvexRenderInternal> displayAnchor() {
    auto anchor = std::make_unique<KarvexRenderInternal>();
    anchor->init(true);
    return anchor;
}

// The resident growth the driver alone may show over cycles of engines with contexts of their
// own: the same cycles without the engine (driverGrowth), at least none.
double driverAllowance(int warmUp, int count) {
    const std::vector<ProgramSources>& programs = reference().programs;
    EXPECT_GE(programs.size(), 10u) << "the reference cycle builds the engine's programs";
    return std::max(0.0, driverGrowth(programs, warmUp, count));
}

TEST(LifecycleSoakTest, OwnContextCyclesKeepResidentMemoryFlat) {
    referenceOutputs();
    TableDirectory tables;
    const std::unique_ptr<KarvexRenderInternal> anchor = displayAnchor();
    const int count = cycles();
    const double driver = driverAllowance(kWarmUpCycles, count);
    size_t before = 0;
    size_t peak = 0;
    for (int cycle = 0; cycle < kWarmUpCycles + count; ++cycle) {
        if (cycle == kWarmUpCycles) {
            before = residentBytes();
        }
        {
            KarvexRenderInternal engine;
            engine.init(true);
            expectReferenceOutputs(exercise(engine, tables), cycle);
        }
        ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
        peak = std::max(peak, residentBytes());
    }
    const size_t after = residentBytes();
    std::printf("[ figures  ] %d own-context cycles after %d warm-up: resident %.2f MiB before, "
                "%.2f MiB after, %.2f MiB peak; the driver alone grew %.2f MiB\n",
                count, kWarmUpCycles, mebibytes(before), mebibytes(after), mebibytes(peak),
                driver / (1 << 20));
    if (kResidentMemoryIsMeaningful) {
        EXPECT_LE(static_cast<double>(after), static_cast<double>(before + kMemoryMargin) + driver);
    }
}

// Without an anchor the engine of each cycle is the last one: where EGL counts the display's
// initialisations it terminates the display and the next one initialises it again; elsewhere
// the display stays initialised. Every engine still works. The driver keeps a little of every
// display it initialised (about 22 KiB with llvmpipe), so only a bound per cycle applies
// here: a leaked engine or context would cost megabytes.
TEST(LifecycleSoakTest, OwnContextCyclesWithoutAnAnchor) {
    referenceOutputs();
    TableDirectory tables;
    const int count = cycles();
    size_t before = 0;
    for (int cycle = 0; cycle < kWarmUpCycles + count; ++cycle) {
        if (cycle == kWarmUpCycles) {
            before = residentBytes();
        }
        KarvexRenderInternal engine;
        engine.init(true);
        expectReferenceOutputs(exercise(engine, tables), cycle);
    }
    const size_t after = residentBytes();
    const double perCycle = (static_cast<double>(after) - static_cast<double>(before)) / count;
    std::printf("[ figures  ] %d own-context cycles without an anchor: resident %.2f MiB "
                "before, %.2f MiB after, %.1f KiB per cycle\n",
                count, mebibytes(before), mebibytes(after), perCycle / 1024);
    if (kResidentMemoryIsMeaningful) {
        EXPECT_LE(perCycle, kDisplayReopenAllowance);
    }
}

// The order in which the engines of a cycle are destroyed: every permutation in turn.
std::array<int, kEngines> destructionOrder(int cycle) {
    std::array<int, kEngines> order{0, 1, 2};
    for (int i = 0; i < cycle % 6; ++i) {
        std::next_permutation(order.begin(), order.end());
    }
    return order;
}

TEST(LifecycleSoakTest, SeveralEnginesOnCallerContextsDieInAnyOrder) {
    referenceOutputs();
    TableDirectory tables;
    std::vector<std::unique_ptr<TestContext>> contexts;
    for (int i = 0; i < kEngines; ++i) {
        contexts.push_back(std::make_unique<TestContext>());
        ASSERT_TRUE(contexts.back()->valid());
    }
    const std::vector<uint8_t> frame = gradientFrame(kGeometry, kPadding, 1);
    const std::vector<uint8_t>& spriteReference = referenceOutputs()[4];
    const int count = std::max(cycles() / kEngines, 1);
    for (int cycle = 0; cycle < count; ++cycle) {
        std::unique_ptr<KarvexRenderInternal> engines[kEngines];
        for (int i = 0; i < kEngines; ++i) {
            contexts[i]->makeCurrent();
            engines[i] = std::make_unique<KarvexRenderInternal>();
            engines[i]->init(false);
            expectReferenceOutputs(exercise(*engines[i], tables), cycle);
            selectRoad(*engines[i], Road::Sprites);
        }
        for (int victim : destructionOrder(cycle)) {
            contexts[victim]->makeCurrent();
            engines[victim].reset();
            const GlNames left = aliveNames();
            ASSERT_EQ(left.total(), 0u)
                << "cycle " << cycle << ", engine " << victim << " left " << left.describe();
            for (int i = 0; i < kEngines; ++i) {
                if (!engines[i]) {
                    continue;
                }
                contexts[i]->makeCurrent();
                const std::vector<uint8_t> out = filtered(*engines[i], frame, kGeometry, false);
                ASSERT_EQ(largestDifference(out.data(), spriteReference.data(), out.size()).largest,
                          0)
                    << "cycle " << cycle << ", engine " << i << " after engine " << victim;
            }
        }
    }
}

TEST(LifecycleSoakTest, SeveralOwnContextEnginesDieInAnyOrderWithFlatMemory) {
    referenceOutputs();
    TableDirectory tables;
    const std::vector<uint8_t> frame = gradientFrame(kGeometry, kPadding, 1);
    const std::vector<uint8_t>& spriteReference = referenceOutputs()[4];
    const int count = std::max(cycles() / kEngines, 1);
    const std::unique_ptr<KarvexRenderInternal> anchor = displayAnchor();
    const double driver = driverAllowance(kWarmUpCycles * kEngines, count * kEngines);
    size_t before = 0;
    for (int cycle = 0; cycle < kWarmUpCycles + count; ++cycle) {
        if (cycle == kWarmUpCycles) {
            before = residentBytes();
        }
        std::unique_ptr<KarvexRenderInternal> engines[kEngines];
        for (auto& engine : engines) {
            engine = std::make_unique<KarvexRenderInternal>();
            engine->init(true);
            expectReferenceOutputs(exercise(*engine, tables), cycle);
            selectRoad(*engine, Road::Sprites);
        }
        for (int victim : destructionOrder(cycle)) {
            engines[victim].reset();
            for (int i = 0; i < kEngines; ++i) {
                if (!engines[i]) {
                    continue;
                }
                const std::vector<uint8_t> out = filtered(*engines[i], frame, kGeometry, true);
                ASSERT_EQ(largestDifference(out.data(), spriteReference.data(), out.size()).largest,
                          0)
                    << "cycle " << cycle << ", engine " << i << " after engine " << victim;
            }
        }
        ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    }
    const size_t after = residentBytes();
    std::printf("[ figures  ] %d cycles of %d own-context engines: resident %.1f MiB before, "
                "%.1f MiB after; the driver alone grew %.1f MiB\n",
                count, kEngines, mebibytes(before), mebibytes(after), driver / (1 << 20));
    if (kResidentMemoryIsMeaningful) {
        EXPECT_LE(static_cast<double>(after), static_cast<double>(before + kMemoryMargin) + driver);
    }
}

// Geometries of the churn: sizes, strides (multiples of 4 and not), scanlines, layouts and
// shapes change from one frame to the next; some neighbours differ in layout only.
const FrameGeometry kChurn[] = {
    {70, 44, 70, 44, YV12}, {70, 44, 70, 44, NV21},  {64, 48, 64, 48, NV12}, {64, 48, 64, 48, YV12},
    {66, 50, 72, 56, NV12}, {63, 47, 67, 53, NV21},  {48, 64, 48, 64, NV12}, {80, 40, 82, 40, YV12},
    {32, 32, 36, 34, NV21}, {96, 72, 128, 80, NV12},
};
constexpr int kChurnRounds = 4;

TEST(LifecycleSoakTest, FrameGeometryChurnKeepsNamesMemoryAndOutputs) {
    TableDirectory tables;
    constexpr int kGeometries = sizeof(kChurn) / sizeof(kChurn[0]);
    constexpr int kRoads = 3;
    // Frame i has geometry i mod 10 and road i mod 3: over 30 frames each geometry meets
    // every road, after ever different predecessors.
    constexpr int kFrames = kGeometries * kRoads;
    const Road roads[kRoads] = {Road::Packed, Road::Effect, Road::Sprites};

    // What a fresh engine gives for each frame, on a context of its own.
    std::vector<std::vector<uint8_t>> expected(kFrames);
    {
        TestContext fresh;
        ASSERT_TRUE(fresh.valid());
        for (int i = 0; i < kFrames; ++i) {
            const FrameGeometry& g = kChurn[i % kGeometries];
            KarvexRenderInternal engine;
            engine.init(false);
            engine.setStaticLUTPath(tables.path());
            engine.setYUVsize(g.width, g.height, g.stride, g.scanline, g.type);
            selectRoad(engine, roads[i % kRoads]);
            expected[i] = filtered(engine, gradientFrame(g, kPadding, i), g, i % 2 == 1);
        }
    }

    TestContext context;
    ASSERT_TRUE(context.valid());
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(tables.path());
    size_t namesAfterFirstRound = 0;
    size_t memoryAfterFirstRound = 0;
    for (int round = 0; round < kChurnRounds; ++round) {
        LogRecorder::clear();
        for (int i = 0; i < kFrames; ++i) {
            const FrameGeometry& g = kChurn[i % kGeometries];
            const Road road = roads[i % kRoads];
            engine.setYUVsize(g.width, g.height, g.stride, g.scanline, g.type);
            selectRoad(engine, road);
            const std::vector<uint8_t> out =
                filtered(engine, gradientFrame(g, kPadding, i), g, i % 2 == 1);
            const Difference d = largestDifference(out.data(), expected[i].data(), out.size());
            EXPECT_EQ(d.largest, 0) << "round " << round << ", frame " << i << " (" << describe(g)
                                    << ", " << roadName(road) << "), byte " << d.at;
        }
        const size_t names = aliveNames().total();
        const size_t memory = residentBytes();
        if (round == 0) {
            namesAfterFirstRound = names;
            memoryAfterFirstRound = memory;
            continue;
        }
        EXPECT_EQ(names, namesAfterFirstRound) << "round " << round;
        if (kResidentMemoryIsMeaningful) {
            EXPECT_LE(memory, memoryAfterFirstRound + kMemoryMargin) << "round " << round;
        }
    }
    std::printf("[ figures  ] %d frames of changing geometry: %zu GL names alive after every "
                "round, resident %.2f MiB after the first round, %.2f MiB after the last\n",
                kChurnRounds * kFrames, namesAfterFirstRound, mebibytes(memoryAfterFirstRound),
                mebibytes(residentBytes()));
}

} // namespace
