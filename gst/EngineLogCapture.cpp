/*
 * Passes engine log lines to a GStreamer category and to the capture open on the calling thread.
 * The install call sets up one process-wide hook; after that, captures form a per-thread stack
 * linked through outer, with tCapture pointing at the innermost. Only that one stores a line, so
 * an enclosing capture misses what is logged while a nested one is open.
 */
#include "gst/EngineLogCapture.h"

#include "KarvexRender.h"
#include "logcapture/LogCapture.h"

#include <mutex>

namespace karvex::gst {

namespace {

GstDebugCategory* gCategory = nullptr;
thread_local EngineLogCapture* tCapture = nullptr;

GstDebugLevel levelOf(int priority) {
    // The element turns the engine's errors into element warnings; in the debug log they
    // stand as warnings too.
    if (priority >= KARVEX_LOG_WARN) {
        return GST_LEVEL_WARNING;
    }
    if (priority == KARVEX_LOG_INFO) {
        return GST_LEVEL_INFO;
    }
    return priority == KARVEX_LOG_DEBUG ? GST_LEVEL_DEBUG : GST_LEVEL_LOG;
}

} // namespace

struct EngineLogSink {
    // Runs on the thread that called the engine.
    static void record(int priority, const char* text, void*) {
        // Reads gCategory without a lock, which relies on install setting it before the hook.
        GST_CAT_LEVEL_LOG(gCategory, levelOf(priority), nullptr, "Karvex_JNI: %s", text);
        if (tCapture) {
            tCapture->lines.push_back({priority, text});
        }
    }
};

EngineLogCapture::EngineLogCapture() : outer(tCapture) {
    tCapture = this;
}

// Restores the enclosing capture, so captures on a thread must end in reverse order of their
// creation, as local variables do.
EngineLogCapture::~EngineLogCapture() {
    tCapture = outer;
}

std::string EngineLogCapture::firstError() const {
    for (const Line& line : lines) {
        if (line.priority >= KARVEX_LOG_ERROR) {
            return line.text;
        }
    }
    return std::string();
}

std::string EngineLogCapture::find(const std::string& prefix) const {
    for (const Line& line : lines) {
        // A line shorter than the prefix does not match; an empty prefix matches the first line.
        if (line.text.compare(0, prefix.size(), prefix) == 0) {
            return line.text;
        }
    }
    return std::string();
}

void EngineLogCapture::install(GstDebugCategory* category) {
    static std::once_flag once;
    std::call_once(once, [category] {
        gCategory = category;
        LogCapture::install(EngineLogSink::record);
    });
}

} // namespace karvex::gst
