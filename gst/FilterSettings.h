#pragma once

#include "KarvexRender.h"

#include <string>

namespace karvex::gst {

// The element's properties, as the streaming thread applies them to the engine.
struct FilterSettings {
    std::string lutDir;
    std::string filter; // empty: pass-through
    unsigned int effects = 0;
    float intensity = 1.0f;
    int orientation = DEVICE_ORIENTATION_0;
    int glitchSeed = 0;     // 0: the glitch blocks follow the frames' time
    std::string spriteSeed; // empty: the sprites follow the frames' time
    int optimization = OPTIMIZATION_NORMAL;
    bool followStreamTime = false; // the frames' time: stream time, or running time

    // A change of these needs a new filter selection.
    bool sameSelection(const FilterSettings& other) const {
        return lutDir == other.lutDir && filter == other.filter && effects == other.effects;
    }
};

} // namespace karvex::gst
