#include "gst/EngineLogCapture.h"

#include <android/log.h>

#include <mutex>

namespace karvex::gst {

namespace {

GstDebugCategory* gCategory = nullptr;
thread_local EngineLogCapture* tCapture = nullptr;

GstDebugLevel levelOf(int priority) {
    // The element turns the engine's errors into element warnings; in the debug log they
    // stand as warnings too.
    if (priority >= ANDROID_LOG_WARN) {
        return GST_LEVEL_WARNING;
    }
    if (priority == ANDROID_LOG_INFO) {
        return GST_LEVEL_INFO;
    }
    return priority == ANDROID_LOG_DEBUG ? GST_LEVEL_DEBUG : GST_LEVEL_LOG;
}

} // namespace

struct EngineLogSink {
    // Debian's liblog hands the logger the older (data, message) pair instead of one struct.
    static void record(const struct __android_logger_data* data, const char* message) {
        std::string text = message ? message : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        GST_CAT_LEVEL_LOG(gCategory, levelOf(data->priority), nullptr, "%s: %s",
                          data->tag ? data->tag : "", text.c_str());
        if (tCapture) {
            tCapture->lines.push_back({data->priority, std::move(text)});
        }
    }
};

EngineLogCapture::EngineLogCapture() : outer(tCapture) {
    tCapture = this;
}

EngineLogCapture::~EngineLogCapture() {
    tCapture = outer;
}

std::string EngineLogCapture::firstError() const {
    for (const Line& line : lines) {
        if (line.priority >= ANDROID_LOG_ERROR) {
            return line.text;
        }
    }
    return std::string();
}

std::string EngineLogCapture::find(const std::string& prefix) const {
    for (const Line& line : lines) {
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
        __android_log_set_logger(EngineLogSink::record);
        // "Unknown filter" is a debug line; the trace lines below it are not kept.
        __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
    });
}

} // namespace karvex::gst
