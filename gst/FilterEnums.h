#pragma once

#include <glib-object.h>

namespace karvex::gst {

// The engine's effect flags: 1 bloom, 2 glitch blocks, 4 fringing, 8 animated sprites.
GType effectsFlagsType();
// The engine's optimisation levels.
GType optimizationEnumType();

} // namespace karvex::gst
