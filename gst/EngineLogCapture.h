#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

namespace karvex::gst {

// The engine reports problems only through the Android log. The element hooks that log once
// per process: every line goes to the element's debug category, and a capture open on the
// calling thread keeps the lines as well, so that the element can tell the pipeline why a
// frame or a filter selection was refused.
class EngineLogCapture {
public:
    // Starts keeping the lines that the engine logs on this thread until destruction.
    EngineLogCapture();
    ~EngineLogCapture();

    EngineLogCapture(const EngineLogCapture&) = delete;
    EngineLogCapture& operator=(const EngineLogCapture&) = delete;

    // The first line at error priority, or the empty text.
    std::string firstError() const;
    // The first line that starts with `prefix`, or the empty text.
    std::string find(const std::string& prefix) const;

    // Routes the engine's log into `category`; later calls change nothing.
    static void install(GstDebugCategory* category);

private:
    friend struct EngineLogSink;

    struct Line {
        int priority;
        std::string text;
    };

    std::vector<Line> lines;
    EngineLogCapture* outer;
};

} // namespace karvex::gst
