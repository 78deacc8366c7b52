// Any file content as a lookup-table file: written into the engine's table folder, selected
// by its identifier on the engine's own context, and used for one packed frame. The filter
// tool's check of the table folder must foresee the edge the engine takes, and accept exactly
// the files of n x n x n entries.
#include "FuzzSupport.h"

#include "filter/LutDirectory.h"

#include <cstdint>

namespace {

const char kTableId[] = "fuzz.cube.rgb.bin";

KarvexRenderInternal& tableEngine() {
    static KarvexRenderInternal& engine = []() -> KarvexRenderInternal& {
        karvex::fuzz::silenceEngineLog();
        KarvexRenderInternal& shared = karvex::fuzz::sharedEngine();
        shared.setStaticLUTPath(karvex::fuzz::tempFolder().c_str());
        return shared;
    }();
    return engine;
}

// The largest n with n^3 entries of 4 bytes in the file.
int expectedEdge(size_t size) {
    const uint64_t count = size / 4;
    uint64_t n = 0;
    while ((n + 1) * (n + 1) * (n + 1) <= count) {
        ++n;
    }
    return static_cast<int>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    KarvexRenderInternal& engine = tableEngine();
    if (!karvex::fuzz::writeTempFile(kTableId, data, size)) {
        return 0;
    }
    const float previousEdge = engine.internals().state.lut_size;
    engine.initFilterByStrID(kTableId, 0);
    // An empty file is refused and keeps the previous table.
    const float edge = size == 0 ? previousEdge : static_cast<float>(expectedEdge(size));
    check(engine.internals().state.lut_size == edge, "the table edge follows the file length");
    if (size > 0) {
        check(karvex::tools::LutDirectory::edgeForLength(size) == edge,
              "the filter tool foresees the engine's edge");
        std::string error;
        const uint64_t n = static_cast<uint64_t>(edge);
        const bool whole = edge >= 2 && size == 4 * n * n * n;
        check(karvex::tools::LutDirectory::checkTable(karvex::fuzz::tempFolder(), kTableId,
                                                      error) == whole,
              "the filter tool accepts the files of n x n x n entries, n at least 2");
    }

    std::vector<unsigned char> frame = karvex::fuzz::gradientFrame();
    engine.applyFilter(frame.data(), NV21);
    return 0;
}
