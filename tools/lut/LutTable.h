#pragma once

#include <cstdint>
#include <vector>

namespace karvex::tools {

// A colour lookup table in the engine's file layout: edge^3 entries of 4 bytes (R, G, B and an
// unused fourth byte, written as 255), byte values 0 to 255 standing for 0 to 1. The entry for
// the input indices r, g, b lies at ((b * edge + g) * edge + r) * 4: red varies fastest.
struct LutTable {
    static constexpr int skMinEdge = 2;
    static constexpr int skMaxEdge = 256;
    static constexpr int skEntryBytes = 4;

    int edge = 0;
    std::vector<uint8_t> rgba;
};

} // namespace karvex::tools
