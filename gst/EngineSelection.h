#pragma once

#include "gst/FilterSettings.h"

#include "KarvexRender.h"

#include <gst/gst.h>

#include <string>

namespace karvex::gst {

// An element's settings as one engine has them: the filter selection, then the orientation,
// intensity and optimisation, and the seeds, each applied again only when it changes. The
// engine's log lines of its calls belong to `element`.
class EngineSelection {
public:
    explicit EngineSelection(GstObject* element);

    // Brings `engine` to `settings`, all of them the first time; whether it selected the
    // filter anew (which resets what the engine knew of the frames' geometry).
    bool bring(KarvexRender& engine, const FilterSettings& settings);
    // Why the last selection failed, or empty.
    const std::string& failure() const { return selectionFailure; }
    // Imposes the seeds after a selection (which resets them) or a change of them.
    void applySeeds(KarvexRender& engine);
    // The sprite seed string of the engine's last frame, or empty without sprites.
    std::string seedOf(const KarvexRender& engine) const;

private:
    std::string _select(KarvexRender& engine, const FilterSettings& settings);

    GstObject* element;
    FilterSettings applied;
    bool selected = false;
    std::string selectionFailure;
    bool seedsApplied = false;
};

// The engine's last error, or empty when its last call succeeded.
std::string engineError(const KarvexRender& engine);

} // namespace karvex::gst
