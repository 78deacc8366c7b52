#pragma once

#include <gst/gst.h>

#include <string>

namespace karvex::gst {

// The element drives the sprite timeline and the glitch blocks from the buffers' running
// time, so that a file pipeline gives the same frames on every run and a live pipeline
// follows the clock.
namespace RunningTimeSeeds {

// The sprite timeline position in milliseconds; never 0, which would hand the sprites back
// to the engine's own clock.
long long spritePosition(GstClockTime runningTime);

// A glitch configuration that holds for one period of running time, drawn from the period's
// number: every fourth configuration has ten blocks, the others one, as in the engine's own
// random mode.
int glitchSeed(GstClockTime runningTime);

// The engine's sprite seed string for a position and a glitch seed.
std::string seedString(long long spritePosition, int glitchSeed);

} // namespace RunningTimeSeeds

} // namespace karvex::gst
