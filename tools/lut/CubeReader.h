#pragma once

#include "lut/LutTable.h"

#include <cstddef>
#include <string>

namespace karvex::tools {

// Reads three-dimensional .cube tables: keywords TITLE, LUT_3D_SIZE (2 to 256), DOMAIN_MIN,
// DOMAIN_MAX and LUT_3D_INPUT_RANGE before the data, '#' comments and blank lines anywhere,
// then edge^3 lines of three numbers with red varying fastest. A domain other than 0..1 is
// resampled onto the 0..1 grid of the engine's table by trilinear interpolation (inputs
// outside the domain take its border); output values are clamped to 0..1.
class CubeReader {
public:
    // On failure `error` holds one line naming the line number where that helps.
    static bool parse(const char* text, size_t size, LutTable& table, std::string& error);
};

} // namespace karvex::tools
