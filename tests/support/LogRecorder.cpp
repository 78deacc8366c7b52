/*
 * Wraps the shared log capture for the tests. Captured lines are copied into plain LogLine values
 * by lines(), and count and countPrefix each scan a new copy, so a result reflects the log at the
 * moment of the call.
 */
#include "LogRecorder.h"

#include "logcapture/LogCapture.h"

#include <cstdio>
#include <cstdlib>

namespace karvex::test {
namespace {

void echo(int priority, const char* text, void*) {
    std::fprintf(stderr, "[log %d] %s\n", priority, text);
}

} // namespace

void LogRecorder::install() {
    // Only the variable's presence matters: an empty value turns the echo on as well.
    LogCapture::install(std::getenv("KARVEX_TEST_ECHO_LOG") ? echo : nullptr);
}

void LogRecorder::clear() {
    LogCapture::clear();
}

std::vector<LogLine> LogRecorder::lines() {
    std::vector<LogLine> lines;
    for (LogCapture::Line& line : LogCapture::since(0)) {
        lines.push_back({line.priority, std::move(line.text)});
    }
    return lines;
}

size_t LogRecorder::count(const std::string& text, int priority) {
    // The log carries a line without the trailing newline or spaces of its format.
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    size_t n = 0;
    for (const LogLine& logged : lines()) {
        // A negative priority, the default, matches a line of any priority.
        if (logged.text == line && (priority < 0 || logged.priority == priority)) {
            ++n;
        }
    }
    return n;
}

size_t LogRecorder::countPrefix(const std::string& prefix) {
    size_t n = 0;
    for (const LogLine& line : lines()) {
        // A line shorter than the prefix compares unequal, so it needs no length check.
        if (line.text.compare(0, prefix.size(), prefix) == 0) {
            ++n;
        }
    }
    return n;
}

} // namespace karvex::test
