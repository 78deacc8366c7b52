// Any bytes as a .cube file of karvex-lut.
#include "FuzzSupport.h"

#include "lut/CubeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    using karvex::tools::LutTable;
    LutTable table;
    std::string error;
    const bool read =
        karvex::tools::CubeReader::parse(reinterpret_cast<const char*>(data), size, table, error);
    if (!read) {
        check(!error.empty(), "a refused .cube file is explained");
        // The table is fresh on each call, so edge 0 with no bytes shows that a refused file left
        // nothing behind in it.
        check(table.edge == 0 && table.rgba.empty(), "a refused .cube file leaves the table");
        return 0;
    }
    check(table.edge >= LutTable::skMinEdge && table.edge <= LutTable::skMaxEdge,
          "the edge is within the accepted range");
    // Each factor is widened first, so the product is formed in size_t rather than int; an edge of
    // 17 gives 4913 entries.
    const size_t entries = size_t(table.edge) * size_t(table.edge) * size_t(table.edge);
    check(table.rgba.size() == entries * LutTable::skEntryBytes, "the table holds edge^3 entries");
    for (size_t i = 3; i < table.rgba.size(); i += LutTable::skEntryBytes) {
        check(table.rgba[i] == 255, "the fourth byte of every entry is 255");
    }
    return 0;
}
