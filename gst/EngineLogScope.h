#pragma once

#include <gst/gst.h>

namespace karvex::gst {

// The engine logs for the whole process; the element routes every line into its debug category,
// at GStreamer's levels: the engine's errors, which the element reports as element warnings or
// errors, and its warnings as WARNING, its notices as INFO, its trace lines as DEBUG, or as
// LOG inside a per-frame scope. A scope open on the calling thread names the element that made
// the engine call, so the lines of two instances can be told apart.
class EngineLogScope {
public:
    // The engine's lines on this thread belong to `element` until destruction; per frame, its
    // trace lines are LOG lines.
    EngineLogScope(GstObject* element, bool perFrame);
    ~EngineLogScope();

    EngineLogScope(const EngineLogScope&) = delete;
    EngineLogScope& operator=(const EngineLogScope&) = delete;

    // Routes the engine's log into `category`; later calls change nothing.
    static void install(GstDebugCategory* category);

private:
    friend struct EngineLogSink;

    GstObject* element;
    bool perFrame;
    EngineLogScope* outer;
};

} // namespace karvex::gst
