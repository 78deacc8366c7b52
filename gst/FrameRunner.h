#pragma once

#include "gst/EngineSelection.h"
#include "gst/FilterState.h"
#include "gst/FrameLayout.h"

#include "KarvexRender.h"

#include <gst/video/video.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace karvex::gst {

// The engine of one element, on an offscreen context of its own. It is created by the first
// frame and used on the streaming thread only; the element destroys it when it stops, after
// streaming has ended. The engine's log lines of its calls belong to `element`.
class FrameRunner {
public:
    using Outcome = FrameOutcome;

    explicit FrameRunner(GstObject* element);
    ~FrameRunner();
    FrameRunner(const FrameRunner&) = delete;
    FrameRunner& operator=(const FrameRunner&) = delete;

    // Brings the engine to `settings` and filters the frame in place; the sprite timeline and
    // the glitch blocks stand at `frameTimeUs` (negative: the engine's clock).
    Outcome filter(GstVideoFrame& frame, const FilterSettings& settings, long long frameTimeUs);

private:
    // Filters the frame in the engine's layout; the empty text when the engine took it.
    std::string _apply(GstVideoFrame& frame, const FrameLayout& layout);
    std::string _applyStaged(GstVideoFrame& frame, const FrameLayout& layout);

    GstObject* element;
    std::unique_ptr<KarvexRender> engine;
    EngineSelection selection;
    FrameLayout geometry;
    bool geometrySet = false;
    // What the engine said about the geometry: the root of a refusal of its frames.
    std::string geometryError;
    std::vector<uint8_t> staging;
    std::vector<uint8_t> keptPadding;
};

} // namespace karvex::gst
