// The outcome of each call that can fail, through the public interface.
#include "KarvexRender.h"

#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using karvex::test::LogRecorder;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A table folder with one identity-sized table of edge 2.
class CallStatusTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/karvex-status-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        table = folder + "/look.bin";
        FILE* file = std::fopen(table.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<unsigned char> bytes(4 * 2 * 2 * 2, 128);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        render.init(true);
        render.setStaticLUTPath(folder.c_str());
    }
    void TearDown() override {
        std::remove(table.c_str());
        rmdir(folder.c_str());
    }

    void expectFailure(const std::string& reason) {
        EXPECT_FALSE(render.lastCallSucceeded());
        EXPECT_EQ(render.lastError(), reason);
    }
    void expectSuccess() {
        EXPECT_TRUE(render.lastCallSucceeded());
        EXPECT_STREQ(render.lastError(), "");
    }

    std::string folder;
    std::string table;
    KarvexRender render;
    std::vector<unsigned char> frame = std::vector<unsigned char>(kWidth * kHeight * 3 / 2, 100);
};

TEST_F(CallStatusTest, EachCallReportsItsOwnOutcome) {
    expectSuccess();

    render.setYUVsize(kWidth, kHeight, kWidth - 2, kHeight, NV21);
    expectFailure("setYUVsize(): width = 64, height = 48, stride = 62, scanline = 48 do not "
                  "describe a frame; frames are left unchanged");
    render.setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    expectSuccess();

    render.initFilterByStrID("missing.bin", 0);
    expectFailure("Unknown filter \"missing.bin\"");
    render.initFilterByStrIDWithVignette("missing.bin", 0.5f, 1, 0.5f, 0, 0, 1);
    expectFailure("Unknown filter \"missing.bin\"");
    render.initFilterByStrID("look.bin", 0);
    expectSuccess();

    render.applyFilter(nullptr, NV21);
    expectFailure("applyFilter(): the frame buffer is null");
    render.applyFilter(frame.data(), NV21);
    expectSuccess();
    render.applyFilter(frame.data(), nullptr, NV21);
    expectFailure("applyFilter(): a frame buffer is null");

    // Calls without an outcome leave the last one as it was.
    render.setIntensity(0.5f);
    render.clearCache();
    expectFailure("applyFilter(): a frame buffer is null");
}

TEST_F(CallStatusTest, TheLogCallbackReceivesTheRefusal) {
    struct Received {
        int priority = 0;
        std::string tag;
        std::string line;
    } received;
    KarvexRender::setLogCallback(
        [](int priority, const char* tag, const char* line, void* data) {
            auto* r = static_cast<Received*>(data);
            if (priority == KARVEX_LOG_ERROR) {
                *r = {priority, tag, line};
            }
        },
        &received);
    render.applyFilter(nullptr, NV21);
    LogRecorder::install();

    EXPECT_EQ(received.priority, KARVEX_LOG_ERROR);
    EXPECT_EQ(received.tag, "Karvex_JNI");
    EXPECT_EQ(received.line, render.lastError());
}

} // namespace
