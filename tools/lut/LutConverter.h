#pragma once

#include "lut/LutTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace karvex::tools {

// Turns a .cube file or a HaldCLUT PNG into the engine's raw table file.
class LutConverter {
public:
    enum class Format { Cube, Hald };

    // PNG content, or a ".png" name, means a HaldCLUT; anything else is read as .cube text.
    static Format detect(const std::string& path, const uint8_t* data, size_t size);
    static bool convert(const std::string& path, const std::vector<uint8_t>& bytes, LutTable& table,
                        std::string& error);
    // Reads `input`, converts it and replaces `output` only once the whole table is written.
    static bool run(const std::string& input, const std::string& output, LutTable& table,
                    std::string& error);
};

} // namespace karvex::tools
