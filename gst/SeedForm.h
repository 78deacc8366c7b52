#pragma once

#include <string>

namespace karvex::gst {

// The seeds the element's properties accept: those the engine shows as they are. The engine
// takes any other value for its random course, which would make the output of two runs differ.
namespace SeedForm {

// 0 (the glitch blocks follow the frames' time), or a positive seed with a block count in bits
// 16 to 19. The empty text when it is accepted, else why not.
std::string glitchSeedProblem(int seed);

// The empty text (the sprites follow the frames' time), or a seed string: a JSON object with an
// integer "s" of 64 bits, the timeline position in milliseconds, and an integer "g" that is an
// accepted glitch seed. The empty text when it is accepted, else why not.
std::string spriteSeedProblem(const std::string& seed);

} // namespace SeedForm

} // namespace karvex::gst
