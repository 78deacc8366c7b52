#pragma once

#include "imageio/ImageFile.h"
#include "lut/LutTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace karvex::tools {

// Reads HaldCLUT images. A level L image is L^3 x L^3 pixels and holds a table of edge L^2
// whose entries follow each other in pixel order (rows top first), red varying fastest, which
// is the engine's order. Levels 2 to 16 are accepted (edges 4 to 256).
class HaldReader {
public:
    static constexpr int skMinLevel = 2;
    static constexpr int skMaxLevel = 16;

    static bool fromImage(const RgbImage& image, LutTable& table, std::string& error);
    // PNG file bytes.
    static bool parse(const uint8_t* data, size_t size, LutTable& table, std::string& error);
};

} // namespace karvex::tools
