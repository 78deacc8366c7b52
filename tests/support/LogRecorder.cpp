#include "LogRecorder.h"

#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace karvex::test {
namespace {

std::mutex gMutex;
std::vector<LogLine> gLines;
bool gEcho = false;

// Debian's liblog hands the logger the older (data, message) pair instead of one struct.
void record(const struct __android_logger_data* data, const char* message) {
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.push_back({data->priority, data->tag ? data->tag : "", message ? message : ""});
    if (gEcho) {
        std::fprintf(stderr, "[log %d] %s\n", data->priority, message ? message : "");
    }
}

} // namespace

void LogRecorder::install() {
    gEcho = std::getenv("KARVEX_TEST_ECHO_LOG") != nullptr;
    __android_log_set_logger(record);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void LogRecorder::clear() {
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.clear();
}

std::vector<LogLine> LogRecorder::lines() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLines;
}

size_t LogRecorder::count(const std::string& text, int priority) {
    std::lock_guard<std::mutex> lock(gMutex);
    size_t n = 0;
    for (const LogLine& line : gLines) {
        if (line.text == text && (priority < 0 || line.priority == priority)) {
            ++n;
        }
    }
    return n;
}

size_t LogRecorder::countPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(gMutex);
    size_t n = 0;
    for (const LogLine& line : gLines) {
        if (line.text.compare(0, prefix.size(), prefix) == 0) {
            ++n;
        }
    }
    return n;
}

} // namespace karvex::test
