#include "filter/EngineLog.h"

#include "KarvexRender.h"
#include "logcapture/LogCapture.h"

#include <cstdio>

namespace karvex::tools {

namespace {

char priorityLetter(int priority) {
    switch (priority) {
    case KARVEX_LOG_VERBOSE:
        return 'V';
    case KARVEX_LOG_DEBUG:
        return 'D';
    case KARVEX_LOG_INFO:
        return 'I';
    case KARVEX_LOG_WARN:
        return 'W';
    case KARVEX_LOG_ERROR:
        return 'E';
    default:
        return '?';
    }
}

void echo(int priority, const char* text, void*) {
    std::fprintf(stderr, "Karvex_JNI/%c: %s\n", priorityLetter(priority), text);
}

} // namespace

void EngineLog::install(bool echoLines) {
    LogCapture::install(echoLines ? echo : nullptr);
}

size_t EngineLog::size() {
    return static_cast<size_t>(LogCapture::next());
}

std::string EngineLog::find(const std::string& prefix, size_t from) {
    for (const LogCapture::Line& line : LogCapture::since(from)) {
        if (line.text.compare(0, prefix.size(), prefix) == 0) {
            return line.text;
        }
    }
    return std::string();
}

size_t EngineLog::countAtLeast(int priority) {
    size_t n = 0;
    for (const LogCapture::Line& line : LogCapture::since(0)) {
        n += line.priority >= priority ? 1 : 0;
    }
    return n;
}

std::string EngineLog::firstAtLeast(int priority, size_t from) {
    for (const LogCapture::Line& line : LogCapture::since(from)) {
        if (line.priority >= priority) {
            return line.text;
        }
    }
    return std::string();
}

} // namespace karvex::tools
