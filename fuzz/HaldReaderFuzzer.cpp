// Any bytes as a HaldCLUT PNG of karvex-lut (its chunk checksums made right), read as the
// converter reads it.
#include "FuzzSupport.h"

#include "lut/HaldReader.h"
#include "lut/LutConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    using karvex::tools::LutTable;
    const std::vector<uint8_t> bytes = karvex::fuzz::withPngChecksums(data, size);
    LutTable table;
    std::string error;
    const bool read = karvex::tools::HaldReader::parse(bytes.data(), bytes.size(), table, error);
    if (!read) {
        check(!error.empty(), "a refused HaldCLUT image is explained");
        return 0;
    }
    check(table.edge >= 4 && table.edge <= 256, "the edge is a level 2 to 16 squared");
    const size_t entries = size_t(table.edge) * size_t(table.edge) * size_t(table.edge);
    check(table.rgba.size() == entries * LutTable::skEntryBytes, "the table holds edge^3 entries");

    // The converter takes the same bytes as a HaldCLUT, whatever the file is called.
    LutTable converted;
    check(karvex::tools::LutConverter::convert("table.cube", bytes, converted, error) &&
              converted.rgba == table.rgba,
          "the converter reads PNG content as a HaldCLUT");
    return 0;
}
