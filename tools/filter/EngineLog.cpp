/*
 * Keeps two things from the engine's log: a count of error lines and the version banner. install()
 * registers take() with the log capture; take() raises an atomic counter and stores the banner
 * under a mutex, and errorCount() and banner() read them back.
 */
#include "filter/EngineLog.h"

#include "KarvexRender.h"
#include "logcapture/LogCapture.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace karvex::tools {

namespace {

const char kBanner[] = "KARVEX SDK INIT! Version:";

std::atomic<size_t> gErrors{0};
std::mutex gBannerMutex;
std::string gBanner;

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

void take(int priority, const char* text, void* echo) {
    if (priority >= KARVEX_LOG_ERROR) {
        ++gErrors;
    }
    if (std::strncmp(text, kBanner, sizeof(kBanner) - 1) == 0) {
        const std::lock_guard<std::mutex> lock(gBannerMutex);
        // The first banner wins: a later line with the same start leaves it unchanged.
        if (gBanner.empty()) {
            gBanner = text;
        }
    }
    if (echo) {
        std::fprintf(stderr, "Karvex_JNI/%c: %s\n", priorityLetter(priority), text);
    }
}

} // namespace

void EngineLog::install(bool echoLines) {
    // take() looks only at whether its pointer is null. The int is static so that the address
    // stays valid after this call.
    static int echo = 1;
    LogCapture::install(take, echoLines ? &echo : nullptr);
}

size_t EngineLog::errorCount() {
    return gErrors;
}

std::string EngineLog::banner() {
    const std::lock_guard<std::mutex> lock(gBannerMutex);
    return gBanner;
}

} // namespace karvex::tools
