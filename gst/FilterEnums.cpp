/*
 * Registers with GObject the flags type of the effects and the enum type of the optimisation;
 * their nicks are the names that text such as a pipeline description uses.
 */
#include "gst/FilterEnums.h"

#include "KarvexRender.h"

namespace karvex::gst {

GType effectsFlagsType() {
    static const GFlagsValue values[] = {
        {KARVEX_EFFECT_BLOOM, "Bloom", "bloom"},
        {KARVEX_EFFECT_GLITCH, "Glitch blocks", "glitch"},
        {KARVEX_EFFECT_FRINGING, "Chromatic aberration", "fringing"},
        {KARVEX_EFFECT_SPRITES, "Animated sprites, with glitch blocks and chromatic aberration",
         "sprites"},
        {0, nullptr, nullptr},
    };
    // The static local registers the name once, even with threads racing. GObject keeps the
    // pointer to `values`, so that table is static too.
    static GType type = g_flags_register_static("GstKarvexFilterEffects", values);
    return type;
}

GType optimizationEnumType() {
    static const GEnumValue values[] = {
        {OPTIMIZATION_NORMAL, "The default strategy of the effect passes", "normal"},
        {OPTIMIZATION_MTK, "Flush the GPU pipeline between groups of effect passes", "mtk"},
        {0, nullptr, nullptr},
    };
    static GType type = g_enum_register_static("GstKarvexFilterOptimization", values);
    return type;
}

} // namespace karvex::gst
