/*
 * Formats a message into one line and sends it to one destination: the callback if one is set,
 * otherwise the platform's log, subject to the minimum priority. Both entry points go through
 * writeFormatted to writeLine, which records a failure before it picks the destination, so a call
 * fails even if its line is never shown. The settings are shared by all threads: the callback and
 * its user data change together under a mutex, the flag and the priority are atomics.
 */
#include "base/Log.h"

#include "base/CallStatus.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

namespace karvex {

namespace {

// Most lines fit here; longer ones (a program's info log) are formatted again on the heap.
constexpr size_t kLineCapacity = 512;

#if defined(__ANDROID__)
// Android's log applies its own minimum priority.
constexpr int kDefaultMinimumPriority = KARVEX_LOG_VERBOSE;
#else
constexpr int kDefaultMinimumPriority = KARVEX_LOG_ERROR;
#endif

std::atomic<int> gMinimumPriority{kDefaultMinimumPriority};
// Spares the threads that log the mutex while no callback is set.
std::atomic<bool> gHasCallback{false};
std::mutex gCallbackMutex;
KarvexLogCallback gCallback = nullptr;
void* gUserData = nullptr;

#if defined(__ANDROID__)
void writePlatformLine(int priority, const char* line) {
    __android_log_write(priority, KARVEX_LOG_TAG, line);
}
#else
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

// The line as Android's log shows it: priority letter, tag, text.
void writePlatformLine(int priority, const char* line) {
    std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(priority), KARVEX_LOG_TAG, line);
}
#endif

void writeLine(int priority, char* line, bool failure) {
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == ' ')) {
        line[--length] = '\0';
    }
    if (failure || priority >= KARVEX_LOG_ERROR) {
        recordFailure(line);
    }
    if (gHasCallback.load(std::memory_order_acquire)) {
        KarvexLogCallback callback;
        void* userData;
        {
            // Copies the pair under the lock but calls outside it, so a callback may itself log or
            // set another callback without a deadlock. A line already under way can therefore
            // still reach the previous callback.
            const std::lock_guard<std::mutex> lock(gCallbackMutex);
            callback = gCallback;
            userData = gUserData;
        }
        // The callback may have been removed since the flag was read; the line then goes to the
        // platform's log.
        if (callback) {
            callback(priority, KARVEX_LOG_TAG, line, userData);
            return;
        }
    }
    if (priority >= gMinimumPriority.load(std::memory_order_relaxed)) {
        writePlatformLine(priority, line);
    }
}

void writeFormatted(int priority, bool failure, const char* format, va_list args) {
    char line[kLineCapacity];
    va_list again;
    // The first vsnprintf uses up `args`, so the copy for a second pass must be taken before it.
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    // The length leaves out the NUL: 511 characters fit into the 512 bytes, 512 do not.
    if (length >= 0 && static_cast<size_t>(length) >= sizeof line) {
        std::vector<char> longLine(static_cast<size_t>(length) + 1);
        std::vsnprintf(longLine.data(), longLine.size(), format, again);
        writeLine(priority, longLine.data(), failure);
    } else {
        writeLine(priority, line, failure);
    }
    va_end(again);
}

} // namespace

void logLine(int priority, const char* format, ...) {
    // Trace lines below the platform log's minimum cost nothing without a callback.
    if (!gHasCallback.load(std::memory_order_acquire) &&
        priority < gMinimumPriority.load(std::memory_order_relaxed) &&
        priority < KARVEX_LOG_ERROR) {
        return;
    }
    va_list args;
    va_start(args, format);
    writeFormatted(priority, false, format, args);
    va_end(args);
}

void logFailure(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeFormatted(priority, true, format, args);
    va_end(args);
}

void setLogCallback(KarvexLogCallback callback, void* userData) {
    const std::lock_guard<std::mutex> lock(gCallbackMutex);
    gCallback = callback;
    gUserData = userData;
    gHasCallback.store(callback != nullptr, std::memory_order_release);
}

void setLogPriority(int minimumPriority) {
    gMinimumPriority.store(minimumPriority, std::memory_order_relaxed);
}

} // namespace karvex
