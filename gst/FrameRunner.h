#pragma once

#include "gst/FilterSettings.h"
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
// streaming has ended.
class FrameRunner {
public:
    struct Outcome {
        std::string refusal; // why the frame was left unchanged, or empty
        std::string seed;    // the sprite seed string of the frame, or empty
    };

    // Brings the engine to `settings` and filters the frame in place.
    Outcome filter(GstVideoFrame& frame, const FilterSettings& settings, GstClockTime runningTime);

private:
    // Selects the filter; the empty text when it loaded, else the reason.
    std::string _select(const FilterSettings& settings);
    void _applySeeds(const FilterSettings& settings, GstClockTime runningTime);
    void _apply(GstVideoFrame& frame, const FrameLayout& layout);
    void _applyStaged(GstVideoFrame& frame, const FrameLayout& layout);

    std::unique_ptr<KarvexRender> engine;
    FilterSettings applied;
    bool selected = false;
    std::string selectionFailure;
    FrameLayout geometry;
    bool geometrySet = false;
    // What the engine said about the geometry: the root of a refusal of its frames.
    std::string geometryError;
    std::vector<uint8_t> staging;
    std::vector<uint8_t> keptPadding;
};

} // namespace karvex::gst
