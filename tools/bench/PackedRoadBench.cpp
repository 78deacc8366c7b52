// The packed road per frame: one upload, one draw, one read-back of an NV21 frame, with a
// stride that is a multiple of 4 and one that is not (which adds two row-by-row copies); the
// table alone on a frame handed over as two buffers, with both strides, and on a YV12 frame;
// each preset look against the table-only frame, as a ratio.
#include "bench/BenchEngine.h"
#include "yuv/FramePlanes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace karvex::bench {

namespace {

const char kPlainTable[] = "warm.cube.rgb.bin";

enum Look { kTableOnly = 0, kEveryColourPass = 1 };
// Bytes that make a stride not a multiple of 4.
constexpr int kOddStrideMargin = 2;

void packedRoad(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int stride = width + static_cast<int>(state.range(2));
    BenchEngine engine(width, height, stride, NV21);
    if (state.range(3) == kEveryColourPass) {
        engine.selectEveryColourPass(0);
    } else {
        engine.select(kPlainTable, 0);
    }
    engine.applyFilter(); // builds what the first frame needs
    for (auto _ : state) {
        engine.applyFilter();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(engine.frameBytes()));
    state.SetLabel(state.range(3) == kEveryColourPass ? "table+vignette+grain+overlay" : "table");
}

void packedRoadArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "stride+", "look"});
    for (const FrameSize& size : kFrameSizes) {
        for (const int margin : {0, kOddStrideMargin}) {
            for (const int look : {kTableOnly, kEveryColourPass}) {
                b->Args({size.width, size.height, margin, look});
            }
        }
    }
}

BENCHMARK(packedRoad)->Apply(packedRoadArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The catalogue's preset looks, each on its own table, and the heaviest: the vignette and
// grain preset with an overlay on top.
enum PresetLook { kVignettePreset, kGrainPreset, kOverlayPreset, kVignetteGrainPreset, kFullLook };

const char* presetLookName(PresetLook look) {
    switch (look) {
    case kVignettePreset:
        return "table+vignette";
    case kGrainPreset:
        return "table+grain";
    case kOverlayPreset:
        return "table+overlay";
    case kVignetteGrainPreset:
        return "table+vignette+grain";
    case kFullLook:
        return "table+vignette+grain+overlay";
    }
    return "";
}

void selectPresetLook(BenchEngine& engine, PresetLook look) {
    switch (look) {
    case kVignettePreset:
        engine.select("p4_1c.cube.rgb.bin", 0);
        break;
    case kGrainPreset:
        engine.select("p4_1b.cube.rgb.bin", 0);
        break;
    case kOverlayPreset:
        engine.select("p4_3.cube.rgb.bin", 0);
        break;
    case kVignetteGrainPreset:
        engine.select("p4_1.cube.rgb.bin", 0);
        break;
    case kFullLook:
        engine.selectEveryColourPass(0);
        break;
    }
}

double secondsOf(BenchEngine& engine) {
    const auto start = std::chrono::steady_clock::now();
    engine.applyFilter();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A preset look and the table-only frame of the same geometry, one frame of each in turn, so
// that both see the same load of a shared machine. The time is the look's; x_table is the
// look's time over the table-only frame's, table_ms the latter.
void packedLook(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const PresetLook look = static_cast<PresetLook>(state.range(2));
    BenchEngine engine(width, height, width, NV21);
    BenchEngine tableOnly(width, height, width, NV21);
    selectPresetLook(engine, look);
    tableOnly.select(kPlainTable, 0);
    engine.applyFilter();
    tableOnly.applyFilter();
    double lookSeconds = 0;
    double tableSeconds = 0;
    for (auto _ : state) {
        const double seconds = secondsOf(engine);
        lookSeconds += seconds;
        tableSeconds += secondsOf(tableOnly);
        state.SetIterationTime(seconds);
    }
    if (tableSeconds > 0) {
        state.counters["x_table"] = lookSeconds / tableSeconds;
        state.counters["table_ms"] = tableSeconds * 1e3 / static_cast<double>(state.iterations());
    }
    state.SetLabel(presetLookName(look));
}

void packedLookArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "look"});
    for (const FrameSize& size : kFrameSizes) {
        for (const PresetLook look :
             {kVignettePreset, kGrainPreset, kOverlayPreset, kVignetteGrainPreset, kFullLook}) {
            b->Args({size.width, size.height, look});
        }
    }
}

BENCHMARK(packedLook)->Apply(packedLookArguments)->Unit(benchmark::kMillisecond)->UseManualTime();

void packedRoadTwoBuffers(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    BenchEngine engine(width, height, width + static_cast<int>(state.range(2)), NV21);
    engine.select(kPlainTable, 0);
    engine.applyFilterTwoBuffers();
    for (auto _ : state) {
        engine.applyFilterTwoBuffers();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(engine.frameBytes()));
    state.SetLabel("table, two buffers");
}

void sizeArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height"});
    for (const FrameSize& size : kFrameSizes) {
        b->Args({size.width, size.height});
    }
}

void twoBufferArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "stride+"});
    for (const FrameSize& size : kFrameSizes) {
        for (const int margin : {0, kOddStrideMargin}) {
            b->Args({size.width, size.height, margin});
        }
    }
}

BENCHMARK(packedRoadTwoBuffers)
    ->Apply(twoBufferArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The table alone on a YV12 frame: its chroma planes are interleaved for the packed draw and
// back, around the same draw as NV21's.
void packedRoadYv12(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    BenchEngine engine(width, height, width, YV12);
    engine.select(kPlainTable, 0);
    engine.applyFilter();
    for (auto _ : state) {
        engine.applyFilter();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(engine.frameBytes()));
    state.SetLabel("table, YV12");
}

BENCHMARK(packedRoadYv12)->Apply(sizeArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU part of a YV12 frame alone: its chroma interleaved into (V, U) rows for the packed
// draw and written back into its planes.
void yv12ChromaReorder(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, 128);
    uint8_t* chroma = frame.data() + static_cast<size_t>(width) * height;
    const karvex::FramePlanes planes =
        karvex::FramePlanes::ofLayout(YV12, frame.data(), chroma, width, height, width);
    const size_t rowBytes = static_cast<size_t>(width + 3) / 4 * 4;
    const unsigned rows = static_cast<unsigned>(height + 1) / 2;
    std::vector<uint8_t> pairs(rowBytes * rows);
    for (auto _ : state) {
        planes.interleaveChroma(pairs.data(), rowBytes, static_cast<unsigned>(rowBytes / 2), rows);
        planes.deinterleaveChroma(pairs.data(), rowBytes, planes.chromaColumns());
        benchmark::DoNotOptimize(pairs.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("YV12 chroma to (V, U) rows and back");
}

BENCHMARK(yv12ChromaReorder)->Apply(sizeArguments)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace karvex::bench
