#include "gst/TextureRunner.h"

#include "gst/EngineLogScope.h"

GST_DEBUG_CATEGORY_EXTERN(karvex_filter_debug);
#define GST_CAT_DEFAULT karvex_filter_debug

namespace karvex::gst {

namespace {

// GL's name of the 2D target, which the public header leaves to the caller's GL headers.
constexpr unsigned int kTexture2D = 0x0DE1;

} // namespace

TextureRunner::TextureRunner(GstObject* element)
    : element(element), engine(std::make_unique<KarvexRender>()), selection(element) {
    const EngineLogScope log(element, false);
    engine->init(false);
}

TextureRunner::~TextureRunner() {
    // The engine logs its end here, and releases its objects on the context still current.
    const EngineLogScope log(element, false);
    engine.reset();
}

FrameOutcome TextureRunner::filter(unsigned int texture, unsigned int framebuffer, int width,
                                   int height, const FilterSettings& settings,
                                   long long frameTimeUs) {
    FrameOutcome outcome;
    const EngineLogScope log(element, false);
    selection.bring(*engine, settings);
    if (!selection.failure().empty()) {
        outcome.refusal = selection.failure();
        return outcome;
    }
    selection.applySeeds(*engine);
    bool drawn = false;
    {
        const EngineLogScope frameLog(element, true);
        engine->setFrameTime(frameTimeUs);
        drawn =
            engine->applyFilterToTexture(texture, kTexture2D, nullptr, framebuffer, width, height);
    }
    GST_LOG_OBJECT(element, "texture %u at %lld us into framebuffer %u, %s", texture, frameTimeUs,
                   framebuffer, drawn ? "filtered" : "refused");
    if (!drawn) {
        outcome.refusal = engineError(*engine);
    }
    outcome.seed = selection.seedOf(*engine);
    return outcome;
}

} // namespace karvex::gst
