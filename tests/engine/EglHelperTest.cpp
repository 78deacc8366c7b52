// The engine's own offscreen context beside the caller's contexts on the same display.
#include "engine/KarvexRenderInternal.h"

#include "TestContext.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 16;

// The caller's context renders: its clear colour comes back from its pbuffer.
void expectCallerContextRenders() {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

void runOwnEngine(KarvexRenderInternal& engine) {
    std::vector<unsigned char> frame(kWidth * kHeight * 3 / 2, 90);
    engine.init(true);
    engine.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    engine.initFilterByStrID("none", 0);
    engine.applyFilter(frame.data(), NV21);
    engine.clearCache();
}

// eglTerminate is not counted per user on every implementation (Mesa's is not): ending the
// last own context must not end the caller's context on the same display.
TEST(EglHelperTest, CallerContextOutlivesTheLastOwnContextEngine) {
    TestContext caller;
    ASSERT_TRUE(caller.valid());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto first = std::make_unique<KarvexRenderInternal>();
        auto second = std::make_unique<KarvexRenderInternal>();
        runOwnEngine(*first);
        runOwnEngine(*second);
        first.reset();
        second.reset();
        ASSERT_TRUE(caller.makeCurrent()) << "eglMakeCurrent: 0x" << std::hex << eglGetError();
        expectCallerContextRenders();
    }
}

// An engine with its own context gives the thread back the context that was current before
// each of its calls.
TEST(EglHelperTest, OwnContextCallsGiveTheCallersCurrentContextBack) {
    TestContext caller;
    ASSERT_TRUE(caller.valid());
    {
        KarvexRenderInternal engine;
        runOwnEngine(engine);
        EXPECT_EQ(eglGetCurrentContext(), caller.handle());
        expectCallerContextRenders();
    }
    EXPECT_EQ(eglGetCurrentContext(), caller.handle());
    expectCallerContextRenders();
}

} // namespace
