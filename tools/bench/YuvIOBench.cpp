// The effect road's frame input and output per NV21 frame: the per-pixel path of YuvIORenderer
// (four bytes read back per pixel, chroma averaged on the CPU) against the packed path of
// YuvFastIORenderer (four samples per texel, 1.5 bytes per pixel, chroma averaged by the GPU).
// Each runs either the whole frame (stage, upload and convert, read back, write the caller's
// frame) or the way back alone (read back and write the caller's frame).
#include "bench/BenchEngine.h"
#include "engine/EglHelper.h"
#include "yuv/YuvFastIORenderer.h"
#include "yuv/YuvIORenderer.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace karvex::bench {

namespace {

enum Path { kPerPixel = 0, kPacked = 1 };
enum Span { kWholeFrame = 0, kWayBack = 1 };

// Neither path has data-dependent work, so a flat frame times like a photo.
constexpr uint8_t kGrey = 128;
constexpr int64_t kBytesPerTexel = 4;
constexpr int64_t kSamplesPerTexel = 4;

int64_t texelsFor(int64_t samples) {
    return (samples + kSamplesPerTexel - 1) / kSamplesPerTexel;
}

// What glReadPixels moves per frame: one RGBA pixel per frame pixel, or the three packed
// planes.
int64_t readBackBytes(Path path, int64_t width, int64_t height) {
    if (path == kPerPixel) {
        return width * height * kBytesPerTexel;
    }
    return (texelsFor(width) * height + 2 * texelsFor(width / 2) * (height / 2)) * kBytesPerTexel;
}

void yuvIO(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Path path = static_cast<Path>(state.range(2));
    const Span span = static_cast<Span>(state.range(3));

    EglHelper egl;
    egl.eglInit(1, 1);
    {
        std::unique_ptr<YuvIORenderer> renderer;
        if (path == kPacked) {
            renderer = std::make_unique<YuvFastIORenderer>();
        } else {
            renderer = std::make_unique<YuvIORenderer>();
        }
        renderer->makeOnTheFlyResource();
        renderer->setInputYuvDataSize(width, width, height, height);
        std::vector<uint8_t> frame(size_t(width) * height * 3 / 2, kGrey);
        auto load = [&] {
            renderer->setInputYuvData(frame.data(), NV21);
            renderer->loadToGPU();
        };
        auto unload = [&] {
            renderer->unloadFromGPU();
            renderer->copyToYuvData(frame.data());
        };
        // The first frame makes the frame-size textures.
        load();
        unload();
        for (auto _ : state) {
            if (span == kWayBack) {
                state.PauseTiming();
                load();
                glFinish();
                state.ResumeTiming();
            } else {
                load();
            }
            unload();
        }
        benchmark::DoNotOptimize(frame.data());
    }
    egl.eglDestroy();

    const int64_t bytes = readBackBytes(path, width, height);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["readback_bytes"] = static_cast<double>(bytes);
    state.SetLabel(std::string(path == kPacked ? "packed" : "per-pixel") +
                   (span == kWayBack ? ", way back" : ", whole frame"));
}

void yuvIOArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "packed", "way_back"});
    for (const FrameSize& size : kFrameSizes) {
        for (const int span : {kWholeFrame, kWayBack}) {
            for (const int path : {kPerPixel, kPacked}) {
                b->Args({size.width, size.height, path, span});
            }
        }
    }
}

BENCHMARK(yuvIO)->Apply(yuvIOArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace karvex::bench
