#include "gst/EngineSelection.h"

GST_DEBUG_CATEGORY_EXTERN(karvex_filter_debug);
#define GST_CAT_DEFAULT karvex_filter_debug

namespace karvex::gst {

namespace {

// The engine's seed strings have at most 42 characters.
constexpr unsigned int kSeedCapacity = 64;

} // namespace

std::string engineError(const KarvexRender& engine) {
    return engine.lastCallSucceeded() ? std::string() : std::string(engine.lastError());
}

EngineSelection::EngineSelection(GstObject* element) : element(element) {}

bool EngineSelection::bring(KarvexRender& engine, const FilterSettings& settings) {
    const bool reselect = !selected || !settings.sameSelection(applied);
    if (reselect) {
        selectionFailure = _select(engine, settings);
        selected = true;
        seedsApplied = false;
    } else {
        if (settings.orientation != applied.orientation) {
            engine.setOrientation(static_cast<DEVICE_ORIENTATION>(settings.orientation));
        }
        if (settings.intensity != applied.intensity) {
            engine.setIntensity(settings.intensity);
        }
        if (settings.optimization != applied.optimization) {
            engine.setOptimizationLevel(static_cast<OPTIMIZATION_LEVEL>(settings.optimization));
        }
        seedsApplied = seedsApplied && settings.spriteSeed == applied.spriteSeed &&
                       settings.glitchSeed == applied.glitchSeed;
    }
    applied = settings;
    return reselect;
}

std::string EngineSelection::_select(KarvexRender& engine, const FilterSettings& settings) {
    GST_DEBUG_OBJECT(element, "selecting filter \"%s\" with effects %u from \"%s\"",
                     settings.filter.c_str(), settings.effects, settings.lutDir.c_str());
    engine.setStaticLUTPath(settings.lutDir.c_str());
    engine.setOptimizationLevel(static_cast<OPTIMIZATION_LEVEL>(settings.optimization));
    engine.initFilterByStrID(settings.filter.c_str(), settings.effects);
    const std::string failure = engineError(engine);
    if (!failure.empty()) {
        return "the engine could not load filter \"" + settings.filter + "\" from \"" +
               settings.lutDir + "\": " + failure;
    }
    if (settings.effects & KARVEX_EFFECT_SPRITES) {
        engine.loadZorbelResource();
    }
    // A selection resets orientation and intensity, so they follow it.
    engine.setOrientation(static_cast<DEVICE_ORIENTATION>(settings.orientation));
    engine.setIntensity(settings.intensity);
    return std::string();
}

void EngineSelection::applySeeds(KarvexRender& engine) {
    if (seedsApplied) {
        return;
    }
    seedsApplied = true;
    // Without imposed seeds the frame time drives both: a null seed string and a glitch seed
    // of 0 give the sprites and the glitch blocks back to it. An imposed glitch seed comes
    // after the seed string, so that it wins over the string's own.
    if (applied.effects & KARVEX_EFFECT_SPRITES) {
        engine.setZorbelSeed(applied.spriteSeed.empty() ? nullptr : applied.spriteSeed.c_str());
        if (applied.glitchSeed != 0) {
            engine.setGlitchSeed(applied.glitchSeed);
        }
    } else if (applied.effects & KARVEX_EFFECT_GLITCH) {
        engine.setGlitchSeed(applied.glitchSeed);
    }
}

std::string EngineSelection::seedOf(const KarvexRender& engine) const {
    char seed[kSeedCapacity];
    if ((applied.effects & KARVEX_EFFECT_SPRITES) && engine.getZorbelSeed(seed, sizeof seed)) {
        return seed;
    }
    return std::string();
}

} // namespace karvex::gst
