#pragma once

#include "filter/FilterOptions.h"
#include "imageio/YuvFrame.h"

#include "KarvexRender.h"

#include <string>

namespace karvex::tools {

// One engine, on an offscreen context of its own, set up for frames of one geometry: the
// tool's only way into the library.
class FrameFilter {
public:
    FrameFilter(const std::string& lutDir, const YuvFrame& geometry, OPTIMIZATION_LEVEL level);

    // Selects the filter with every setting of `options`. False when the engine could not
    // load the table after all (it reports that only in its log).
    bool select(const FilterOptions& options, std::string& error);
    void setZorbelSeed(const std::string& seed);
    void setGlitchSeed(int seed);
    // Filters the frame in place, as one buffer or as separate Y and chroma buffers.
    void apply(YuvFrame& frame, bool twoBuffers);

    // The GL renderer the engine's contexts run on, from a context made with the library's
    // eglInit and released again; call it before a FrameFilter exists.
    static std::string rendererName();

private:
    KarvexRender engine;
};

} // namespace karvex::tools
