// The packed road per frame: one upload, one draw, one read-back of an NV21 frame, with a
// stride that is a multiple of 4 and one that is not (which adds two row-by-row copies); and
// the table alone on a frame handed over as two buffers.
#include "bench/BenchEngine.h"

#include <benchmark/benchmark.h>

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

void packedRoadTwoBuffers(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    BenchEngine engine(width, height, width, NV21);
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

BENCHMARK(packedRoadTwoBuffers)->Apply(sizeArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace karvex::bench
