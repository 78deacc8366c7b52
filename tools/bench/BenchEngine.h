#pragma once

#include "engine/KarvexRenderInternal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::bench {

// A frame size the benchmarks run at.
struct FrameSize {
    int width;
    int height;
};

// 720p, 1080p and 2160p camera frames.
extern const std::vector<FrameSize> kFrameSizes;

// One engine on its own offscreen context with a textured one-buffer frame of a given
// geometry, ready for applyFilter. The tables come from the build's lookup-table folder.
class BenchEngine {
public:
    BenchEngine(int width, int height, int stride, INPUT_YUV_TYPE layout);

    // Selects a table with effect flags (0 for the packed road).
    void select(const std::string& id, unsigned int flags);
    // Every colour pass: the table with its vignette and film-grain preset, and an overlay on
    // top; with flags 0 the packed road's heaviest plain filter.
    void selectEveryColourPass(unsigned int flags);
    void applyFilter();
    // The same frame handed over as separate Y and chroma buffers.
    void applyFilterTwoBuffers();

    size_t frameBytes() const { return frame.size(); }
    unsigned char* frameData() { return frame.data(); }
    // The engine instance, for its own operations (seeds, its effect renderer and state).
    KarvexRenderInternal& instance() { return engine; }
    // Makes the engine's own context current, for GL work between the engine's calls, which
    // release it on return.
    void makeCurrent();

    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

private:
    KarvexRenderInternal engine;
    INPUT_YUV_TYPE layout;
    std::vector<uint8_t> frame;
};

} // namespace karvex::bench
