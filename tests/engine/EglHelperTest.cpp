// The engine's own offscreen context beside the caller's contexts on the same display, under
// whatever client API the caller bound, and the EGL failures of its creation.
#include "engine/KarvexRenderInternal.h"

#include "TempFolder.h"
#include "TestContext.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace karvex::test;

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr size_t kFrameBytes = kWidth * kHeight * 3 / 2;
constexpr int kGreyLevel = 128;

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
    std::vector<unsigned char> frame(kFrameBytes, 90);
    engine.init(true);
    engine.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    engine.initFilterByStrID("none", 0);
    engine.applyFilter(frame.data(), NV21);
    engine.clearCache();
}

// A table of edge 2 that turns every colour into mid grey, in a folder of its own.
class GreyTable {
public:
    GreyTable() { folder.write(kName, std::vector<uint8_t>(2 * 2 * 2 * 4, kGreyLevel)); }

    const char* directory() const { return folder.path().c_str(); }
    static constexpr const char* kName = "grey.bin";

private:
    TempFolder folder;
};

// A frame with texture in Y and chroma, through the grey table on an own context.
std::vector<unsigned char> greyFrame(KarvexRender& render, const GreyTable& table) {
    std::vector<unsigned char> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<unsigned char>(20 + i * 7 % 200);
    }
    render.setStaticLUTPath(table.directory());
    render.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    render.initFilterByStrID(GreyTable::kName, 0);
    render.applyFilter(frame.data(), NV21);
    return frame;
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

// A pbuffer of the config of the current context.
EGLSurface pbufferOfCurrentConfig() {
    const EGLDisplay display = eglGetCurrentDisplay();
    EGLint id = 0;
    eglQueryContext(display, eglGetCurrentContext(), EGL_CONFIG_ID, &id);
    const EGLint attributes[] = {EGL_CONFIG_ID, id, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, attributes, &config, 1, &count);
    const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    return count == 1 ? eglCreatePbufferSurface(display, config, size) : EGL_NO_SURFACE;
}

// An engine with its own context gives the thread back the context that was current before
// each of its calls, with its draw and read surfaces, here two different ones.
TEST(EglHelperTest, OwnContextCallsGiveTheCallersContextAndSurfacesBack) {
    TestContext caller;
    ASSERT_TRUE(caller.valid());
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface read = pbufferOfCurrentConfig();
    ASSERT_NE(read, EGL_NO_SURFACE);
    ASSERT_TRUE(eglMakeCurrent(display, draw, read, caller.handle()));
    const auto expectCallerCurrent = [&](const char* after) {
        EXPECT_EQ(eglGetCurrentContext(), caller.handle()) << after;
        EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), draw) << after;
        EXPECT_EQ(eglGetCurrentSurface(EGL_READ), read) << after;
    };
    std::vector<unsigned char> frame(kFrameBytes, 90);
    auto engine = std::make_unique<KarvexRenderInternal>();
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"init", [&] { engine->init(true); }},
        {"setYUVsize", [&] { engine->setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21); }},
        {"initFilterByStrID", [&] { engine->initFilterByStrID("none", 15); }},
        {"loadZorbelResource", [&] { engine->loadZorbelResource(); }},
        {"applyFilter", [&] { engine->applyFilter(frame.data(), NV21); }},
        {"clearCache", [&] { engine->clearCache(); }},
        {"destruction", [&] { engine.reset(); }},
    };
    for (const auto& call : calls) {
        call.second();
        expectCallerCurrent(call.first);
    }
    caller.makeCurrent();
    eglDestroySurface(display, read);
    expectCallerContextRenders();
}

// A caller that bound desktop OpenGL for its own EGL calls still gets an OpenGL ES context of
// the engine's, which filters, and its bound API back after every call.
TEST(EglHelperTest, OwnContextIsOpenGlEsWhateverApiTheCallerBound) {
    GreyTable table;
    KarvexRender reference;
    reference.init(true);
    const std::vector<unsigned char> expected = greyFrame(reference, table);
    ASSERT_EQ(expected[0], kGreyLevel);

    if (!eglBindAPI(EGL_OPENGL_API)) {
        GTEST_SKIP() << "EGL offers no desktop OpenGL";
    }
    KarvexRender render;
    render.init(true);
    EXPECT_TRUE(render.lastCallSucceeded()) << render.lastError();
    EXPECT_EQ(eglQueryAPI(), EGLenum(EGL_OPENGL_API));
    const std::vector<unsigned char> frame = greyFrame(render, table);
    EXPECT_TRUE(render.lastCallSucceeded()) << render.lastError();
    EXPECT_EQ(eglQueryAPI(), EGLenum(EGL_OPENGL_API));
    EXPECT_EQ(frame, expected);
    eglBindAPI(EGL_OPENGL_ES_API);
}

// How an EGL stack fails to give a display or to initialise one; each variable is read when
// the process makes its first EGL call.
struct EglFailure {
    const char* name;
    const char* variable;
    const char* value;
    const char* step;
};

const EglFailure kEglFailures[] = {
    {"NoVendor", "__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", "eglGetDisplay"},
    {"NoDriver", "LIBGL_DRIVERS_PATH", "/nonexistent", "eglInitialize"},
};

void PrintTo(const EglFailure& f, std::ostream* out) {
    *out << f.name;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// In a process of its own: init fails with the step and its EGL error, and every frame after
// it is refused with that reason and left unchanged. Returns the number of failed checks.
int runFailedInit(const EglFailure& f) {
    setenv(f.variable, f.value, 1);
    int failures = 0;
    const auto check = [&](bool ok, const std::string& what) {
        if (!ok) {
            std::fprintf(stderr, "%s\n", what.c_str());
            ++failures;
        }
    };
    KarvexRender render;
    render.init(true);
    const std::string reason = render.lastError();
    check(!render.lastCallSucceeded(), "init succeeded");
    check(startsWith(reason, std::string("init(): ") + f.step + " failed with EGL error 0x"),
          "init's reason: " + reason);
    check(eglGetCurrentContext() == EGL_NO_CONTEXT, "a context is current");

    render.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    const std::vector<unsigned char> input(kFrameBytes, 90);
    for (unsigned flags : {0u, 7u}) {
        render.initFilterByStrID("none", flags);
        std::vector<unsigned char> frame = input;
        render.applyFilter(frame.data(), NV21);
        const std::string refusal = render.lastError();
        check(!render.lastCallSucceeded(), "a frame was not refused");
        check(startsWith(refusal, std::string("applyFilter(): init() failed (") + f.step +
                                      " failed with EGL error 0x"),
              "the frame's reason: " + refusal);
        check(frame == input, "the frame changed");
    }
    return failures;
}

class EglFailureTest : public testing::TestWithParam<EglFailure> {};

TEST_P(EglFailureTest, InitReportsTheStepAndFramesAreRefusedWithIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(runFailedInit(GetParam()) == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Stacks, EglFailureTest, testing::ValuesIn(kEglFailures),
                         [](const testing::TestParamInfo<EglFailure>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
