#pragma once

#include "gst/EngineSelection.h"
#include "gst/FilterState.h"

#include "KarvexRender.h"

#include <gst/gst.h>

#include <memory>

namespace karvex::gst {

// The engine of one GL element, a guest on the pipeline's GL context: it is created, used and
// destroyed on GStreamer's GL thread with that context current, and it draws from the
// element's input texture into the framebuffer of its output texture. The engine's log lines
// of its calls belong to `element`.
class TextureRunner {
public:
    explicit TextureRunner(GstObject* element);
    ~TextureRunner();
    TextureRunner(const TextureRunner&) = delete;
    TextureRunner& operator=(const TextureRunner&) = delete;

    // Brings the engine to `settings` and draws the look of the RGBA texture `texture` into
    // `framebuffer` over width x height; the sprite timeline and the glitch blocks stand at
    // `frameTimeUs` (negative: the engine's clock). A refused frame draws nothing.
    FrameOutcome filter(unsigned int texture, unsigned int framebuffer, int width, int height,
                        const FilterSettings& settings, long long frameTimeUs);

private:
    GstObject* element;
    std::unique_ptr<KarvexRender> engine;
    EngineSelection selection;
};

} // namespace karvex::gst
