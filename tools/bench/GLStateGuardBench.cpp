// What the guard of a caller's context costs per frame: every engine operation on a caller's
// context, applyFilter included, takes one. It is measured on an engine's own context after a
// packed frame, with the binding changes of a frame made inside it, so that its restores do
// their work; the own-context road itself takes no guard.
#include "bench/BenchEngine.h"
#include "gl/GLStateGuard.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

namespace karvex::bench {

namespace {

const char kPlainTable[] = "warm.cube.rgb.bin";

void stateGuardPerFrame(benchmark::State& state) {
    const FrameSize size = kFrameSizes.front();
    BenchEngine engine(size.width, size.height, size.width, NV21);
    engine.select(kPlainTable, 0);
    engine.applyFilter();
    engine.makeCurrent();
    const RenderInternal& render = engine.instance().internals();
    const GLuint texture = render.state.yuv_texture.id;
    for (auto _ : state) {
        const GLStateGuard guard("bench");
        glBindFramebuffer(GL_FRAMEBUFFER, render.framebuffer);
        glViewport(0, 0, size.width / 4, size.height * 3 / 2);
        glClearColor(0, 0, 0, 1);
        for (int unit = 0; unit < GLStateGuard::kTextureUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        glEnableVertexAttribArray(0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    glFinish();
}

BENCHMARK(stateGuardPerFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

} // namespace karvex::bench
