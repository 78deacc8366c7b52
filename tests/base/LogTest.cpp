// The platform log of a Linux process: standard error, errors only until the process lowers
// the priority.
#include "base/Log.h"

#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using karvex::test::LogRecorder;

namespace {

// What the engine writes to standard error while `lines` runs, with no log callback set.
template <typename Lines> std::string standardErrorOf(Lines lines) {
    // Text already buffered must leave through the real descriptor, or it would land in the
    // capture once the two are swapped.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    // With a recorder still set the lines would go there and the capture would stay empty; the
    // recorder is installed again below for the tests that read it.
    KarvexRender::setLogCallback(nullptr, nullptr);
    lines();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    LogRecorder::install();

    std::string text;
    // The duplicated descriptor shares its file offset with the capture, so after the writes the
    // position is at the end.
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    return text;
}

TEST(LogTest, StandardErrorTakesErrorsUntilThePriorityIsLowered) {
    const std::string byDefault = standardErrorOf([] {
        KLOGD("a trace line %d \n", 1);
        KLOGE("an error line %d \n", 2);
    });
    // The space and newline that end the message come out as a single newline.
    EXPECT_EQ(byDefault, "E/Karvex_JNI: an error line 2\n");

    const std::string lowered = standardErrorOf([] {
        KarvexRender::setLogPriority(KARVEX_LOG_DEBUG);
        KLOGV("a banner");
        KLOGD("a trace line");
        KLOGW("a warning");
        // The priority outlives the lambda, so it goes back to errors only for later tests.
        KarvexRender::setLogPriority(KARVEX_LOG_ERROR);
    });
    // The verbose banner is missing because verbose lies below debug.
    EXPECT_EQ(lowered, "D/Karvex_JNI: a trace line\nW/Karvex_JNI: a warning\n");
}

TEST(LogTest, ACallbackTakesEveryPriorityAndLongLinesWhole) {
    LogRecorder::clear();
    const std::string longText(3000, 'x');
    KLOGV("%s", longText.c_str());
    ASSERT_EQ(LogRecorder::lines().size(), 1u);
    EXPECT_EQ(LogRecorder::lines()[0].priority, KARVEX_LOG_VERBOSE);
    EXPECT_EQ(LogRecorder::lines()[0].text, longText);
}

} // namespace
