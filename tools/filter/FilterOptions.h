#pragma once

#include "filter/FrameLayout.h"

#include "KarvexRender.h"

#include <array>
#include <cstdint>
#include <string>

namespace karvex::tools {

// Every setting of one karvex-filter run, as read from its command line. Numbers are checked
// here; files and folders are checked when they are used.
class FilterOptions {
public:
    // What -o writes: told by its name, or by --format when the name tells nothing.
    enum class OutputFormat { Unknown, Y4m, Raw, Png, Jpeg };

    // Input: a file, or "-" for standard input.
    std::string input;
    FrameLayout layout = FrameLayout::Nv21;
    bool layoutGiven = false;
    bool sizeGiven = false; // --size, for raw frames
    int width = 0;
    int height = 0;
    int stride = 0;          // 0: the width
    int scanline = 0;        // 0: the height
    bool rangeGiven = false; // --range, for raw frames and streams that do not state it
    bool limitedRange = false;

    // Filter.
    std::string lutDir;
    std::string filter;
    unsigned int flags = 0;
    DEVICE_ORIENTATION orientation = DEVICE_ORIENTATION_0;
    float intensity = 1.0f;
    bool vignetteGiven = false;
    // amount, feather, highlights, exposure, roundness, size
    std::array<float, 6> vignette{};
    bool glitchSeedGiven = false;
    int glitchSeed = 0;
    bool zorbelSeedGiven = false;
    int64_t zorbelSpriteSeed = 0;
    int zorbelGlitchSeed = 0;
    OPTIMIZATION_LEVEL optimization = OPTIMIZATION_NORMAL;
    bool twoBuffers = false;

    // Output: files, or "-" for standard output. A raw -o is taken as --raw-out.
    std::string output;
    OutputFormat outputFormat = OutputFormat::Unknown;
    std::string rawOutput;
    int frames = 0; // 0: every frame of a stream, one of a photo
    bool fpsGiven = false;
    int fpsNumerator = 30;
    int fpsDenominator = 1;
    bool verbose = false;
    bool progress = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool demo = false;
    std::string demoDir = "out";

    // Reads the arguments after the program name. On failure returns false with one line in
    // `error`; `defaultLutDir` is the table folder used without --lut-dir. The output's format
    // is settled here: -o's name or --format tells it.
    static bool parse(int argc, const char* const* argv, const std::string& defaultLutDir,
                      FilterOptions& options, std::string& error);
    static std::string usage(const std::string& defaultLutDir);

    // Parses a sprite seed string: a JSON object with the integers "s" (64-bit) and "g" (32-bit).
    static bool parseZorbelSeed(const std::string& text, int64_t& spriteSeed, int& glitchSeed);
    static std::string makeZorbelSeed(int64_t spriteSeed, int glitchSeed);
};

} // namespace karvex::tools
