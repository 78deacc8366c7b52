#pragma once

#include "filter/FilterOptions.h"
#include "imageio/YuvFrame.h"

#include "KarvexRender.h"

#include <string>

namespace karvex::tools {

// One engine, on an offscreen context of its own, set up for frames of one geometry: the
// tool's only way into the library. Each step that can be refused reports the engine's own
// reason.
class FrameFilter {
public:
    FrameFilter(const std::string& lutDir, const YuvFrame& geometry, OPTIMIZATION_LEVEL level);

    // False when the engine could not start or refuses frames of the geometry (beyond its
    // largest texture, say), with its reason.
    bool ready(std::string& error) const;
    // Selects the filter with every setting of `options`. False when the engine could not
    // load the table after all.
    bool select(const FilterOptions& options, std::string& error);
    void setZorbelSeed(const std::string& seed);
    void setGlitchSeed(int seed);
    // The presentation time of the frames that follow, in microseconds.
    void setFrameTime(long long presentationTimeUs);
    // Filters the frame in place, as one buffer or as separate Y and chroma buffers. False
    // with the engine's reason when it left the frame unfiltered.
    bool apply(YuvFrame& frame, bool twoBuffers, std::string& error);

    // The GL renderer the engine's contexts run on, from a context made with the library's
    // eglInit and released again; call it before a FrameFilter exists.
    static std::string rendererName();

private:
    KarvexRender engine;
    std::string startFailure;
};

} // namespace karvex::tools
