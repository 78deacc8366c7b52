// A packed frame allocates nothing once the first frame of its geometry has made what it
// keeps: the operator new of this suite counts the engine's allocations while a frame runs.
#include "engine/KarvexRenderInternal.h"

#include "LogRecorder.h"
#include "TempFolder.h"
#include "TestContext.h"

#include <GLES3/gl3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// The sanitizers keep operator new and its variants to themselves: there this suite counts
// nothing and the test is skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KARVEX_COUNTS_ALLOCATIONS 0
#else
#define KARVEX_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

} // namespace

#if KARVEX_COUNTS_ALLOCATIONS
// Not inlined, as the deletes below, so that no compiler takes a pointer of malloc for one of
// operator new, or the other way round, and warns of a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* memory = std::malloc(size > 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#endif

namespace {

void ignoreLine(int, const char*, const char*, void*) {}

// The allocations of one call, with a log callback that keeps nothing, so that only the
// engine's own count.
template <typename Call> long allocationsOf(Call call) {
    KarvexRender::setLogCallback(ignoreLine, nullptr);
    allocations = 0;
    counting = true;
    call();
    counting = false;
    karvex::test::LogRecorder::install();
    return allocations;
}

constexpr int kLutEdge = 4;

class FrameAllocationTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.valid());
        temp.write("look.bin", std::vector<uint8_t>(4 * kLutEdge * kLutEdge * kLutEdge, 100));
        engine.init(true);
        engine.setStaticLUTPath(temp.path().c_str());
        engine.initFilterByStrID("look.bin", 0);
    }

    karvex::test::TempFolder temp;
    KarvexRenderInternal engine;
};

TEST_F(FrameAllocationTest, PackedFramesAllocateNothingAfterTheFirst) {
    if (!KARVEX_COUNTS_ALLOCATIONS) {
        GTEST_SKIP() << "the sanitizers' operator new counts nothing here";
    }
    constexpr int kWidth = 62;
    constexpr int kHeight = 34;
    const struct {
        const char* name;
        int stride;
        INPUT_YUV_TYPE type;
        bool twoBuffers;
    } cases[] = {
        {"one buffer", 64, NV21, false}, {"one buffer, stride off the grid", 63, NV21, false},
        {"two buffers", 64, NV12, true}, {"two buffers, stride off the grid", 63, NV12, true},
        {"YV12", 64, YV12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> y(static_cast<size_t>(c.stride) * kHeight, 90);
        std::vector<uint8_t> chroma(static_cast<size_t>(c.stride) * kHeight / 2, 140);
        std::vector<uint8_t> frame(y);
        frame.insert(frame.end(), chroma.begin(), chroma.end());
        engine.setYUVsize(kWidth, kHeight, c.stride, kHeight, c.type);
        const auto run = [&] {
            if (c.twoBuffers) {
                engine.applyFilter(y.data(), chroma.data(), c.type);
            } else {
                engine.applyFilter(frame.data(), c.type);
            }
        };
        run();
        EXPECT_EQ(allocationsOf(run), 0);
    }

    // Planes of their own, chroma apart and rows off the grid.
    const int planeStride = kWidth + 1;
    const int chromaStride = kWidth / 2 + 1;
    std::vector<uint8_t> y(static_cast<size_t>(planeStride) * kHeight, 90);
    std::vector<uint8_t> u(static_cast<size_t>(chromaStride) * kHeight / 2, 120);
    std::vector<uint8_t> v(u.size(), 150);
    const KarvexPlane planes[] = {
        {y.data(), static_cast<int>(y.size()), planeStride, 1},
        {u.data(), static_cast<int>(u.size()), chromaStride, 1},
        {v.data(), static_cast<int>(v.size()), chromaStride, 1},
    };
    const auto run = [&] { engine.applyFilter(kWidth, kHeight, planes[0], planes[1], planes[2]); };
    run();
    EXPECT_EQ(allocationsOf(run), 0) << "planes of their own";
}

// The texture road on a caller's context allocates nothing after the first frame of a look:
// neither its one draw nor the effect chain it runs for an effect look.
TEST(TextureFrameAllocationTest, TextureFramesAllocateNothingAfterTheFirst) {
    if (!KARVEX_COUNTS_ALLOCATIONS) {
        GTEST_SKIP() << "the sanitizers' operator new counts nothing here";
    }
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    karvex::test::TestContext context;
    ASSERT_TRUE(context.valid());
    karvex::test::TempFolder temp;
    temp.write("look.bin", std::vector<uint8_t>(4 * kLutEdge * kLutEdge * kLutEdge, 100));
    KarvexRenderInternal engine;
    engine.init(false);
    engine.setStaticLUTPath(temp.path().c_str());
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (unsigned flags : {0u, unsigned(KARVEX_EFFECT_BLOOM | KARVEX_EFFECT_FRINGING)}) {
        SCOPED_TRACE(flags);
        engine.initFilterByStrID("look.bin", flags);
        const auto run = [&] {
            engine.applyFilterToTexture(
                {textures[0], GL_TEXTURE_2D, nullptr, framebuffer, kWidth, kHeight});
        };
        run();
        EXPECT_EQ(allocationsOf(run), 0);
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(2, textures);
}

} // namespace
