/*
 * Labels engine log lines with the element whose call produced them and picks their GStreamer
 * level. Scopes nest per thread through outer, and the hook consults only the innermost, tScope.
 * Nothing is stored: each line is forwarded at once.
 */
#include "gst/EngineLogScope.h"

#include "KarvexRender.h"
#include "logcapture/LogCapture.h"

#include <mutex>

namespace karvex::gst {

namespace {

GstDebugCategory* gCategory = nullptr;
thread_local EngineLogScope* tScope = nullptr;

} // namespace

struct EngineLogSink {
    static GstDebugLevel levelOf(int priority, const EngineLogScope* scope) {
        if (priority >= KARVEX_LOG_WARN) {
            return GST_LEVEL_WARNING;
        }
        // The version banner is the one verbose line.
        if (priority == KARVEX_LOG_INFO || priority == KARVEX_LOG_VERBOSE) {
            return GST_LEVEL_INFO;
        }
        // Only lines that passed the tests above depend on perFrame; warnings and notices keep
        // their level inside a per-frame scope.
        return scope && scope->perFrame ? GST_LEVEL_LOG : GST_LEVEL_DEBUG;
    }

    // Runs on the thread that called the engine.
    static void record(int priority, const char* text, void*) {
        const EngineLogScope* scope = tScope;
        // Without an open scope on this thread the line is still logged, with no object attached.
        GST_CAT_LEVEL_LOG(gCategory, levelOf(priority, scope), scope ? scope->element : nullptr,
                          "Karvex_JNI: %s", text);
    }
};

EngineLogScope::EngineLogScope(GstObject* element, bool perFrame)
    : element(element), perFrame(perFrame), outer(tScope) {
    tScope = this;
}

// Hands the thread back to the enclosing scope, or to none, so scopes must close in reverse order.
EngineLogScope::~EngineLogScope() {
    tScope = outer;
}

void EngineLogScope::install(GstDebugCategory* category) {
    static std::once_flag once;
    std::call_once(once, [category] {
        // Set before the hook is installed, since a line may arrive from then on.
        gCategory = category;
        LogCapture::install(EngineLogSink::record);
    });
}

} // namespace karvex::gst
