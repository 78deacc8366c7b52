#include "filter/EngineLog.h"

#include <android/log.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace karvex::tools {

namespace {

std::mutex gMutex;
std::vector<EngineLog::Line> gLines;
bool gEcho = false;

char priorityLetter(int priority) {
    switch (priority) {
    case ANDROID_LOG_VERBOSE:
        return 'V';
    case ANDROID_LOG_DEBUG:
        return 'D';
    case ANDROID_LOG_INFO:
        return 'I';
    case ANDROID_LOG_WARN:
        return 'W';
    case ANDROID_LOG_ERROR:
        return 'E';
    default:
        return '?';
    }
}

// Debian's liblog hands the logger the older (data, message) pair instead of one struct.
void record(const struct __android_logger_data* data, const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    std::lock_guard<std::mutex> lock(gMutex);
    if (gEcho) {
        std::fprintf(stderr, "%s/%c: %s\n", data->tag ? data->tag : "",
                     priorityLetter(data->priority), text.c_str());
    }
    gLines.push_back({data->priority, std::move(text)});
}

} // namespace

void EngineLog::install(bool echo) {
    gEcho = echo;
    __android_log_set_logger(record);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

size_t EngineLog::size() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLines.size();
}

std::string EngineLog::find(const std::string& prefix, size_t from) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (size_t i = from; i < gLines.size(); ++i) {
        if (gLines[i].text.compare(0, prefix.size(), prefix) == 0) {
            return gLines[i].text;
        }
    }
    return std::string();
}

size_t EngineLog::countAtLeast(int priority) {
    std::lock_guard<std::mutex> lock(gMutex);
    size_t n = 0;
    for (const Line& line : gLines) {
        n += line.priority >= priority ? 1 : 0;
    }
    return n;
}

std::string EngineLog::firstAtLeast(int priority, size_t from) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (size_t i = from; i < gLines.size(); ++i) {
        if (gLines[i].priority >= priority) {
            return gLines[i].text;
        }
    }
    return std::string();
}

} // namespace karvex::tools
