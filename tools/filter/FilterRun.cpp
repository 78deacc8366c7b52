#include "filter/FilterRun.h"

#include "filter/EngineLog.h"
#include "filter/FrameFilter.h"
#include "filter/FrameInput.h"
#include "filter/LutDirectory.h"
#include "filter/SequenceName.h"
#include "imageio/FileBytes.h"

#include <android/log.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace karvex::tools {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
// The timeline position of the first frame when no sprite seed is given: the one a timeline
// reset starts from.
constexpr int64_t kTimelineStart = 1;

bool endsWithPng(const std::string& name) {
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".png";
}

bool checkFolder(const std::string& name, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(name).parent_path();
    std::error_code failure;
    if (!folder.empty() && !fs::is_directory(folder, failure)) {
        error = "the folder of " + name + " does not exist";
        return false;
    }
    if (fs::is_directory(name, failure)) {
        error = name + " is a folder";
        return false;
    }
    return true;
}

bool checkOutputs(const FilterOptions& options, std::string& error) {
    const bool numbered = options.frames > 1;
    if (!SequenceName::check(options.output, error)) {
        return false;
    }
    const std::string first = SequenceName::format(options.output, 1, numbered);
    if (!endsWithPng(first)) {
        error = "output " + first + " is not a .png name (raw bytes go to --raw-out FILE)";
        return false;
    }
    if (!checkFolder(first, error)) {
        return false;
    }
    if (options.rawOutput.empty()) {
        return true;
    }
    if (!SequenceName::check(options.rawOutput, error)) {
        return false;
    }
    const std::string firstRaw = SequenceName::format(options.rawOutput, 1, numbered);
    if (firstRaw == first) {
        error = "--output and --raw-out name the same file " + first;
        return false;
    }
    return checkFolder(firstRaw, error);
}

bool writeFrame(const YuvFrame& frame, const std::string& png, const std::string& raw,
                std::string& error) {
    RgbImage image;
    std::vector<uint8_t> bytes;
    if (!frame.toRgb(image, error) || !ImageFile::encodePng(image, bytes, error) ||
        !FileBytes::writeAtomically(png, bytes, error)) {
        return false;
    }
    std::printf("wrote %s (%dx%d)\n", png.c_str(), image.width, image.height);
    if (!raw.empty()) {
        if (!frame.writeRaw(raw, error)) {
            return false;
        }
        std::printf("wrote %s (%zu bytes)\n", raw.c_str(), frame.bytes.size());
    }
    return true;
}

} // namespace

bool FilterRun::run(const FilterOptions& options, std::string& error) {
    YuvFrame source;
    std::string note;
    if (!FrameInput::load(options, source, note, error) ||
        !LutDirectory::checkTable(options.lutDir, options.filter, error) ||
        !checkOutputs(options, error)) {
        return false;
    }
    if (!note.empty()) {
        std::fprintf(stderr, "karvex-filter: note: %s\n", note.c_str());
    }
    if (options.verbose) {
        std::fprintf(stderr, "karvex-filter: GL renderer: %s\n",
                     FrameFilter::rendererName().c_str());
    }

    FrameFilter filter(options.lutDir, source, options.optimization);
    if (!filter.select(options, error)) {
        return false;
    }

    // The sprite timeline is driven through the seed string, so a sequence shows the same
    // moments however long each frame takes to render.
    const bool seeded =
        (options.flags & FilterOptions::skFlagSprites) != 0 || options.zorbelSeedGiven;
    const int64_t timelineStart =
        options.zorbelSeedGiven ? options.zorbelSpriteSeed : kTimelineStart;
    const int glitchSeed = options.glitchSeedGiven   ? options.glitchSeed
                           : options.zorbelSeedGiven ? options.zorbelGlitchSeed
                                                     : 0;
    const bool numbered = options.frames > 1;
    for (int k = 0; k < options.frames; ++k) {
        if (seeded) {
            const int64_t position =
                timelineStart + std::llround(k * kMillisecondsPerSecond / options.fps);
            filter.setZorbelSeed(FilterOptions::makeZorbelSeed(position, glitchSeed));
        }
        YuvFrame frame = source;
        filter.apply(frame, options.twoBuffers);
        const std::string raw = options.rawOutput.empty()
                                    ? std::string()
                                    : SequenceName::format(options.rawOutput, k + 1, numbered);
        if (!writeFrame(frame, SequenceName::format(options.output, k + 1, numbered), raw, error)) {
            return false;
        }
    }

    const size_t errors = EngineLog::countAtLeast(ANDROID_LOG_ERROR);
    if (errors > 0 && !options.verbose) {
        std::fprintf(stderr,
                     "karvex-filter: warning: the engine logged %zu error lines (see them with "
                     "--verbose)\n",
                     errors);
    }
    return true;
}

} // namespace karvex::tools
