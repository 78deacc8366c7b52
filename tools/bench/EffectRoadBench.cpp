// The effect road of NV21 frames at 720p, 1080p and 2160p, stage by stage, filter by filter and
// pass by pass.
//   effectRoadStage: the CPU plane copies alone (the extractor that stages the caller's frame,
//     the combiner that writes the read-back into it), the upload with the conversion to RGB,
//     the conversion back with the read-back, and the whole round trip with no pass.
//   effectFilter: each effect filter per frame through the engine, on the identity table (so
//     the lookup pass of every filter runs as well), a frame of it and a no-pass round trip
//     in turn; x_no_pass is the filter's time over the round trip's, no_pass_ms the latter.
//   effectPass: each pass alone, called on the engine's own effect renderer with the GPU
//     drained by glFinish before the loop and after every call. llvmpipe renders a pass only
//     when it is flushed, so this times the pass itself plus one flush; the "flush alone" row
//     is that floor. Timing a pass as the difference of two filters would hide it in the
//     noise of the conversions and the read-back, which cost far more at every size.
// Bytes processed: for frames and CPU copies the NV21 frame; for the GPU stages what is
// uploaded or read back; for a pass the RGBA bytes its draws write.
#include "bench/BenchEngine.h"
#include "effects/OrvaneRenderer.h"
#include "sprite/Sprite.h"
#include "yuv/YuvConversion.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace karvex::bench {

namespace {

const char kIdentityTable[] = "identity.cube.rgb.bin";
// Ten blocks, the most random mode shows.
constexpr int kTenBlockGlitchSeed = 0xA0303;
// 2 s into the timeline the sprite document shows three sprites, one of them the large strip.
const char kSpriteSeed[] = "{\"s\":2000,\"g\":0}";
constexpr int64_t kRgbaBytes = 4;
constexpr float kBloomScale = 0.7f;

int64_t frameBytes(int64_t width, int64_t height) {
    return width * height * 3 / 2;
}

void setBytes(benchmark::State& state, int64_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}

enum Stage { kCpuExtract, kCpuCombine, kUpload, kReadBack, kRoundTrip };

const char* stageName(Stage stage) {
    switch (stage) {
    case kCpuExtract:
        return "CPU extractor: caller frame to planes";
    case kCpuCombine:
        return "CPU combiner: read-back to caller frame";
    case kUpload:
        return "upload planes + YUV to RGB";
    case kReadBack:
        return "RGB to YUV + glReadPixels";
    case kRoundTrip:
        return "whole frame, no pass";
    }
    return "";
}

// The CPU copies work on buffers of their own; the GPU stages on an effect renderer of their
// own, with every pass switched off.
void effectRoadStage(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Stage stage = static_cast<Stage>(state.range(2));
    const unsigned w = static_cast<unsigned>(width);
    const unsigned h = static_cast<unsigned>(height);
    BenchEngine bench(width, height, width, NV21);
    unsigned char* frame = bench.frameData();

    if (stage == kCpuExtract || stage == kCpuCombine) {
        const auto extractor = karvex::YuvConversion::createExtractor(NV21);
        const auto combiner = karvex::YuvConversion::createCombiner(NV21);
        std::vector<uint8_t> planes(frameBytes(width, height));
        std::vector<uint8_t> yuva(size_t(width) * height * kRgbaBytes, 128);
        uint8_t* y = planes.data();
        uint8_t* u = y + size_t(width) * height;
        uint8_t* v = u + size_t(width) * height / 4;
        unsigned char* chroma = frame + size_t(width) * height;
        for (auto _ : state) {
            if (stage == kCpuExtract) {
                extractor->extract(frame, chroma, w, h, w, h, y, w, u, w / 2, v, w / 2);
                benchmark::DoNotOptimize(planes.data());
            } else {
                combiner->combine(yuva.data(), w * kRgbaBytes, w, h, w, h, frame, chroma);
                benchmark::DoNotOptimize(frame);
            }
            benchmark::ClobberMemory();
        }
        setBytes(state, frameBytes(width, height));
        state.SetLabel(stageName(stage));
        return;
    }

    bench.makeCurrent();
    {
        OrvaneRenderer renderer;
        renderer.makeOnTheFlyResource();
        renderer.setInputYuvDataSize(width, width, height, height);
        KvRenderState noPass;
        // The first frame makes the frame-size textures.
        renderer.setInputYuvData(frame, NV21);
        renderer.render(&noPass, frame);
        for (auto _ : state) {
            switch (stage) {
            case kUpload:
                renderer.loadToGPU();
                glFinish();
                break;
            case kReadBack:
                state.PauseTiming();
                renderer.loadToGPU();
                glFinish();
                state.ResumeTiming();
                renderer.unloadFromGPU();
                break;
            default:
                renderer.setInputYuvData(frame, NV21);
                renderer.render(&noPass, frame);
                break;
            }
        }
        benchmark::DoNotOptimize(frame);
    }
    const int64_t bytes =
        stage == kReadBack ? int64_t(width) * height * kRgbaBytes : frameBytes(width, height);
    setBytes(state, bytes);
    state.SetLabel(stageName(stage));
}

const char* filterName(unsigned int flags) {
    switch (flags) {
    case KARVEX_EFFECT_BLOOM:
        return "bloom";
    case KARVEX_EFFECT_GLITCH:
        return "glitch (random mode)";
    case KARVEX_EFFECT_FRINGING:
        return "fringing";
    case KARVEX_EFFECT_SPRITES:
        return "sprites at 2000 ms (with glitch and fringing)";
    }
    return "";
}

// The effect road's round trip with every pass off, on an effect renderer of its own on the
// context of an engine of its own.
class NoPassRoundTrip {
public:
    NoPassRoundTrip(int width, int height) : host(width, height, width, NV21) {
        host.makeCurrent();
        renderer = std::make_unique<OrvaneRenderer>();
        renderer->makeOnTheFlyResource();
        renderer->setInputYuvDataSize(width, width, height, height);
        run(); // the first frame makes the frame-size textures
    }
    ~NoPassRoundTrip() {
        host.makeCurrent();
        renderer.reset();
    }
    NoPassRoundTrip(const NoPassRoundTrip&) = delete;
    NoPassRoundTrip& operator=(const NoPassRoundTrip&) = delete;

    // Leaves the host's context current; the engine's next call makes its own current.
    void run() {
        host.makeCurrent();
        renderer->setInputYuvData(host.frameData(), NV21);
        renderer->render(&noPass, host.frameData());
    }

private:
    BenchEngine host;
    std::unique_ptr<OrvaneRenderer> renderer;
    KvRenderState noPass;
};

template <typename Frame> double secondsOf(Frame&& frame) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void effectFilter(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const unsigned int flags = static_cast<unsigned int>(state.range(2));
    BenchEngine bench(width, height, width, NV21);
    bench.select(kIdentityTable, flags);
    if (flags & KARVEX_EFFECT_SPRITES) {
        bench.instance().setZorbelSeed(kSpriteSeed);
    }
    bench.applyFilter(); // builds what the first frame needs
    NoPassRoundTrip roundTrip(width, height);
    double filterSeconds = 0;
    double roundTripSeconds = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&bench] { bench.applyFilter(); });
        filterSeconds += seconds;
        roundTripSeconds += secondsOf([&roundTrip] { roundTrip.run(); });
        state.SetIterationTime(seconds);
    }
    if (roundTripSeconds > 0) {
        state.counters["x_no_pass"] = filterSeconds / roundTripSeconds;
        state.counters["no_pass_ms"] =
            roundTripSeconds * 1e3 / static_cast<double>(state.iterations());
    }
    setBytes(state, frameBytes(width, height));
    state.SetLabel(std::string("identity table + ") + filterName(flags));
}

enum Pass {
    kFlush,
    kBloomPass,
    kGlitchPass,
    kFringingPass,
    kVignette,
    kGrain,
    kLut,
    kOverlay,
    kSpritePass
};

const char* passName(Pass pass) {
    switch (pass) {
    case kFlush:
        return "flush alone (glFinish)";
    case kBloomPass:
        return "bloom: threshold, two blurs, combine";
    case kGlitchPass:
        return "glitch, 10 blocks";
    case kFringingPass:
        return "fringing";
    case kVignette:
        return "vignette";
    case kGrain:
        return "grain";
    case kLut:
        return "lookup table";
    case kOverlay:
        return "overlay";
    case kSpritePass:
        return "sprites at 2000 ms";
    }
    return "";
}

// Whether the state switches the pass on; a pass that is off returns at once.
bool passRuns(Pass pass, const KvRenderState& s) {
    switch (pass) {
    case kFlush:
        return true;
    case kBloomPass:
        return s.bloomThreshold > 0;
    case kGlitchPass:
        return s.glitchEnabled;
    case kFringingPass:
        return s.fringing > 0;
    case kVignette:
        return std::fabs(s.vignette_amount) >= 0.000001f;
    case kGrain:
        return s.grain_amount > 0;
    case kLut:
        return s.lookup_intensity > 0;
    case kOverlay:
        return s.overlay_amount > 0;
    case kSpritePass:
        return s.zorbelEnabled;
    }
    return false;
}

void runPass(Pass pass, OrvaneRenderer& effect, KvRenderState& s) {
    switch (pass) {
    case kFlush:
        break;
    case kBloomPass:
        effect.renderBloom(s.bloomThreshold);
        break;
    case kGlitchPass:
        effect.applyGlitch(&s);
        break;
    case kFringingPass:
        effect.applyCA(&s);
        break;
    case kVignette:
        effect.applyVignette(&s);
        break;
    case kGrain:
        effect.applyGrain(&s);
        break;
    case kLut:
        effect.applyLut(&s);
        break;
    case kOverlay:
        effect.applyOverlay(&s);
        break;
    case kSpritePass:
        effect.renderSprites(&s);
        break;
    }
}

// The RGBA bytes the pass's draws write: the sprite pass draws only the sprites' rectangles,
// bloom three draws at 0.7 of the size in each direction and one at the full size.
int64_t passBytes(Pass pass, OrvaneRenderer& effect, int width, int height) {
    const int64_t frame = int64_t(width) * height * kRgbaBytes;
    if (pass == kFlush) {
        return 0;
    }
    if (pass == kBloomPass) {
        const int64_t bw = static_cast<int64_t>(kBloomScale * static_cast<float>(width));
        const int64_t bh = static_cast<int64_t>(kBloomScale * static_cast<float>(height));
        return 3 * bw * bh * kRgbaBytes + frame;
    }
    if (pass != kSpritePass) {
        return frame;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    std::vector<sprite::Sprite> sprites;
    effect.getSpritesManager()->loadSprites(w, h, sprites);
    int64_t bytes = 0;
    for (const sprite::Sprite& s : sprites) {
        bytes +=
            static_cast<int64_t>(s.width * w) * static_cast<int64_t>(s.height * h) * kRgbaBytes;
    }
    return bytes;
}

void effectPass(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Pass pass = static_cast<Pass>(state.range(2));
    BenchEngine bench(width, height, width, NV21);
    if (pass == kSpritePass) {
        bench.select(kIdentityTable, KARVEX_EFFECT_SPRITES);
        bench.instance().setZorbelSeed(kSpriteSeed);
    } else {
        bench.selectEveryColourPass(KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_GLITCH |
                                    KARVEX_EFFECT_FRINGING);
        bench.instance().setGlitchSeed(kTenBlockGlitchSeed);
    }
    // A whole frame makes the programs, both rings, the sprite manager and its textures.
    bench.applyFilter();

    bench.makeCurrent();
    OrvaneRenderer* effect = bench.instance().internals().effectRenderer.get();
    // A copy of the engine's state: the passes only read it, except that the sprite pass
    // clears its timeline-reset flag.
    KvRenderState passState = bench.instance().internals().state;
    if (!effect || !passRuns(pass, passState)) {
        state.SkipWithError("the selection does not switch the pass on");
        return;
    }
    // The staging image holds the last read-back; stage the frame again and put it in the
    // frame ring, as the chain finds it.
    effect->setInputYuvData(bench.frameData(), NV21);
    effect->loadToGPU();
    glFinish();
    for (auto _ : state) {
        runPass(pass, *effect, passState);
        glFinish();
    }
    setBytes(state, passBytes(pass, *effect, width, height));
    state.SetLabel(passName(pass));
}

void stageArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "stage"});
    for (const FrameSize& size : kFrameSizes) {
        for (const Stage stage : {kCpuExtract, kCpuCombine, kUpload, kReadBack, kRoundTrip}) {
            b->Args({size.width, size.height, stage});
        }
    }
}

void filterArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "flags"});
    for (const FrameSize& size : kFrameSizes) {
        for (const unsigned int flags : {KARVEX_EFFECT_BLOOM, KARVEX_EFFECT_GLITCH,
                                         KARVEX_EFFECT_FRINGING, KARVEX_EFFECT_SPRITES}) {
            b->Args({size.width, size.height, flags});
        }
    }
}

void passArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "pass"});
    for (const FrameSize& size : kFrameSizes) {
        for (const Pass pass : {kFlush, kBloomPass, kGlitchPass, kFringingPass, kVignette, kGrain,
                                kLut, kOverlay, kSpritePass}) {
            b->Args({size.width, size.height, pass});
        }
    }
}

BENCHMARK(effectRoadStage)->Apply(stageArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(effectFilter)->Apply(filterArguments)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(effectPass)->Apply(passArguments)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace karvex::bench
