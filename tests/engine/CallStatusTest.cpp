// The outcome of each call that can fail, through the public interface.
#include "KarvexRender.h"

#include "LogRecorder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using karvex::test::LogRecorder;
using karvex::test::TempFolder;

namespace {

// The size of `frame` follows from these two, and the refusal text expected below spells them out
// as 64 and 48, so a change here must be made there too.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A table folder with one identity-sized table of edge 2.
class CallStatusTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tables.valid());
        // Four bytes for each of the 2 * 2 * 2 entries, 32 in all, every one 128, so a lookup
        // gives the same grey whatever colour goes in.
        tables.write("look.bin", std::vector<uint8_t>(4 * 2 * 2 * 2, 128));
        render.init(true);
        render.setStaticLUTPath(tables.path().c_str());
    }

    void expectFailure(const std::string& reason) {
        EXPECT_FALSE(render.lastCallSucceeded());
        EXPECT_EQ(render.lastError(), reason);
    }
    // A success has to wipe the text of an earlier failure; the text is then an empty string, as a
    // null pointer would fail this comparison.
    void expectSuccess() {
        EXPECT_TRUE(render.lastCallSucceeded());
        EXPECT_STREQ(render.lastError(), "");
    }

    TempFolder tables;
    KarvexRender render;
    // 3072 bytes of Y and 1536 of chroma without padding, which matches a stride of 64 and a
    // scanline of 48.
    std::vector<unsigned char> frame = std::vector<unsigned char>(kWidth * kHeight * 3 / 2, 100);
};

TEST_F(CallStatusTest, EachCallReportsItsOwnOutcome) {
    expectSuccess();

    // A stride of 62 cannot hold a row of 64 pixels.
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
    // The callback is set on the class, not on `render`, while `received` is a local, so another
    // callback must be in place before the test body ends. The lambda captures nothing and finds
    // its target through `data`.
    KarvexRender::setLogCallback(
        [](int priority, const char* tag, const char* line, void* data) {
            auto* r = static_cast<Received*>(data);
            // Lines of other priorities are dropped, as one logged after the error would replace
            // it.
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
