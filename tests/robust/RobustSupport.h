#pragma once

#include "FrameGeometry.h"
#include "KarvexRender.h"
#include "TempFolder.h"
#include "engine/KarvexRenderInternal.h"

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace karvex::test {

std::string describe(const FrameGeometry& g);

// Bytes of a one-buffer frame: stride * scanline of Y, then (scanline + 1) / 2 rows of chroma.
size_t frameBytes(const FrameGeometry& g);
// Where each plane ends: the byte after the last visible pixel of its last row (the Y row's
// width bytes; the chroma pairs that serve the visible pixels of an interleaved row; the two
// chroma rows of a YV12 plane row), counted from the start of the plane.
size_t lumaEnd(const FrameGeometry& g);
size_t chromaEnd(const FrameGeometry& g);

// A colour gradient inside RGB with fine texture and a bright patch, laid out as a camera
// frame; every byte outside the picture holds `padding`.
std::vector<uint8_t> gradientFrame(const FrameGeometry& g, uint8_t padding, int seed);

// The frame after the engine filtered it, handed over in one buffer or as separate Y and chroma
// buffers that end right after their last visible pixel.
std::vector<uint8_t> filtered(KarvexRenderInternal& engine, std::vector<uint8_t> frame,
                              const FrameGeometry& g, bool twoBuffers);

// How a frame is filtered: the packed road, the effect road or the sprite filter. The
// effect selections impose seeds, so that every engine draws the same picture for them.
enum class Road { Packed, Effect, Sprites };
const char* roadName(Road road);
void PrintTo(Road road, std::ostream* out);
unsigned roadFlags(Road road);
void selectRoad(KarvexRenderInternal& engine, Road road);

// The identity lookup table of edge 16 in a temporary directory of its own, removed with the
// object.
class TableDirectory {
public:
    TableDirectory();

    const char* path() const { return folder.path().c_str(); }
    static constexpr const char* kTable = "identity.bin";

private:
    TempFolder folder;
};

// Bytes placed against a page that may be neither read nor written: the byte after the last
// one (Side::After) or the byte before the first one (Side::Before) faults when touched.
class GuardedBuffer {
public:
    enum class Side { Before, After };
    GuardedBuffer(size_t bytes, Side side);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() const { return bytes; }
    size_t size() const { return count; }

private:
    void* mapping = nullptr;
    size_t mapped = 0;
    uint8_t* bytes = nullptr;
    size_t count = 0;
};

// The GL names alive in the current context, by kind.
struct GlNames {
    std::vector<GLuint> textures;
    std::vector<GLuint> framebuffers;
    std::vector<GLuint> programs;
    std::vector<GLuint> shaders;
    std::vector<GLuint> buffers;
    std::vector<GLuint> renderbuffers;

    size_t total() const;
    std::string describe() const;
};
GlNames aliveNames();

// Resident memory of the process in bytes, after the heap returned what it could.
size_t residentBytes();

// A program as its vertex and fragment sources.
struct ProgramSources {
    std::string vertex;
    std::string fragment;
};
// The programs alive in the current context, read from the shaders attached to them.
std::vector<ProgramSources> livePrograms();

// What cycles of an engine's life cost the driver alone, with no engine code involved: each
// cycle makes a context of its own, builds the programs, draws each once into a small target
// and destroys everything again. Returns the growth of resident memory over `cycles` cycles
// after `warmUp` cycles. Some drivers keep memory for every context that drew programs which
// another context also holds (zink does, megabytes per cycle); the engine cannot give back
// what the driver keeps.
double driverGrowth(const std::vector<ProgramSources>& programs, int warmUp, int cycles);

// Whether resident memory follows what the process holds: the sanitizers' allocators keep
// freed memory in quarantine and never give it back, so their builds only report figures.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

// The largest difference between two byte ranges of equal size, and where it is.
struct Difference {
    int largest = 0;
    size_t at = 0;
};
Difference largestDifference(const uint8_t* a, const uint8_t* b, size_t size);

// The largest difference between the visible pixels of two frames of one geometry: Y inside
// width x height and the chroma samples of the layout.
int visibleDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                      const FrameGeometry& g);

// A count from the environment variable, or the fallback when it is not set or not a
// positive number.
int countFromEnvironment(const char* name, int fallback);

} // namespace karvex::test
