/*
 * Keeps the newest log lines in one process-wide deque guarded by a mutex. Once install() has
 * registered the callback, it numbers and stores each line, and readers copy lines out under the
 * same lock. A caller can note next(), do its work, then pass that number to since() to get what
 * was logged in between.
 */
#include "logcapture/LogCapture.h"

#include "KarvexRender.h"

#include <deque>
#include <mutex>

namespace karvex {

namespace {

std::mutex gMutex;
std::deque<LogCapture::Line> gLines;
uint64_t gNext = 0;
LogCapture::Forward gForward = nullptr;
void* gForwardData = nullptr;

void take(int priority, const char*, const char* text, void*) {
    LogCapture::Forward forward;
    void* data;
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        forward = gForward;
        data = gForwardData;
        // Dropping the oldest line keeps the size fixed: after 4097 lines, 0 has gone and 1 to
        // 4096 remain.
        if (gLines.size() == LogCapture::kCapacity) {
            gLines.pop_front();
        }
        gLines.push_back({gNext++, priority, text});
    }
    // Called with the lock released, so a forward may itself use this class without deadlocking.
    if (forward) {
        forward(priority, text, data);
    }
}

} // namespace

void LogCapture::install(Forward forward, void* data) {
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        gForward = forward;
        gForwardData = data;
    }
    KarvexRender::setLogCallback(take, nullptr);
}

void LogCapture::clear() {
    const std::lock_guard<std::mutex> lock(gMutex);
    gLines.clear();
}

uint64_t LogCapture::next() {
    const std::lock_guard<std::mutex> lock(gMutex);
    return gNext;
}

std::vector<LogCapture::Line> LogCapture::since(uint64_t from) {
    const std::lock_guard<std::mutex> lock(gMutex);
    std::vector<Line> lines;
    for (const Line& line : gLines) {
        if (line.number >= from) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace karvex
