#include "filter/FilterRun.h"

#include "filter/EngineLog.h"
#include "filter/FrameFilter.h"
#include "filter/FrameInput.h"
#include "filter/FrameOutput.h"
#include "filter/FrameQueue.h"
#include "filter/LutDirectory.h"
#include "filter/Progress.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>

namespace karvex::tools {

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
// The timeline position of the first frame when no sprite seed is given: the one a timeline
// reset starts from.
constexpr int64_t kTimelineStart = 1;
// Frames between the threads: one being read, one rendered, one written, and one to spare.
constexpr size_t kFramesInFlight = 4;

// The frames of a run between the reader, the engine and the writer: the reader fills free
// frames, the engine filters them, the writer writes them and gives them back.
struct Pipeline {
    FrameQueue free{kFramesInFlight};
    FrameQueue read{kFramesInFlight};
    FrameQueue filtered{kFramesInFlight};

    // Ends every stage at once: after a failure the frames still on their way are not needed.
    void cancel(FrameInput& input) {
        input.stop();
        free.cancel();
        read.cancel();
        filtered.cancel();
    }
};

} // namespace

int FilterRun::run(const FilterOptions& options, std::string& error) {
    FrameInput input;
    std::string note;
    if (!input.open(options, note, error)) {
        return input.refusedCommandLine() ? skBadCommandLine : skFailed;
    }
    FrameOutput output;
    if (!output.check(options, input, error)) {
        return output.refusedCommandLine() ? skBadCommandLine : skFailed;
    }
    if (!LutDirectory::checkTable(options.lutDir, options.filter, error)) {
        return skFailed;
    }
    // Standard output carries nothing but the frames when they go there, and the file notes
    // would break a progress line rewritten in place.
    const bool showProgress = Progress::wanted(options.progress, options.quiet);
    const bool inPlace = Progress::onTerminal();
    std::FILE* notes =
        options.quiet || FrameOutput::usesStandardOutput(options) || (showProgress && inPlace)
            ? nullptr
            : stdout;
    // The outputs open before the engine starts: what they cannot take is refused without it.
    if (!output.open(notes, error)) {
        return skFailed;
    }
    if (!note.empty() && !options.quiet) {
        std::fprintf(stderr, "karvex-filter: note: %s\n", note.c_str());
    }
    if (options.verbose) {
        std::fprintf(stderr, "karvex-filter: GL renderer: %s\n",
                     FrameFilter::rendererName().c_str());
    }

    FrameFilter filter(options.lutDir, input.geometry(), options.optimization);
    if (!filter.ready(error) || !filter.select(options, error)) {
        return skFailed;
    }

    // Frame k carries the moment k / fps after the start as its time: the sprite timeline and
    // the glitch cadence follow it however long each frame takes to render, so every run
    // gives the same frames. A glitch seed, given or from the sprite seed, holds on every one.
    const int64_t startUs = (options.zorbelSeedGiven ? options.zorbelSpriteSeed : kTimelineStart) *
                            kMicrosecondsPerMillisecond;
    if (!options.glitchSeedGiven && options.zorbelSeedGiven && options.zorbelGlitchSeed != 0) {
        filter.setGlitchSeed(options.zorbelGlitchSeed);
    }
    const double fps = input.stream().fps();
    Progress progress(showProgress, inPlace, input.total());

    Pipeline pipeline;
    for (size_t i = 0; i < kFramesInFlight; ++i) {
        pipeline.free.push(YuvFrame());
    }
    std::string readError;
    std::string writeError;
    std::thread reader;
    std::thread writer;
    try {
        reader = std::thread([&] {
            YuvFrame frame;
            while (pipeline.free.pop(frame) && input.next(frame, readError) &&
                   pipeline.read.push(std::move(frame))) {
            }
            pipeline.read.close();
        });
        writer = std::thread([&] {
            YuvFrame frame;
            while (pipeline.filtered.pop(frame)) {
                if (!output.write(frame, writeError)) {
                    pipeline.cancel(input);
                    return;
                }
                progress.frameDone();
                pipeline.free.push(std::move(frame));
            }
        });
    } catch (const std::system_error& failure) {
        pipeline.cancel(input);
        error = std::string("cannot start a thread: ") + failure.what();
    }

    std::string refusal;
    long long k = 0;
    YuvFrame frame;
    while (error.empty() && pipeline.read.pop(frame)) {
        filter.setFrameTime(startUs + std::llround(double(k) * kMicrosecondsPerSecond / fps));
        ++k;
        if (!filter.apply(frame, options.twoBuffers, refusal)) {
            refusal = "frame " + std::to_string(k) + " was left unfiltered: " + refusal;
            pipeline.cancel(input);
            break;
        }
        if (!pipeline.filtered.push(std::move(frame))) {
            break;
        }
    }
    pipeline.filtered.close();
    for (std::thread* thread : {&writer, &reader}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
    if (error.empty()) {
        // The earliest frame's failure: a write before a refusal before a read.
        error = !writeError.empty() ? writeError : !refusal.empty() ? refusal : readError;
    }
    if (!error.empty()) {
        return skFailed;
    }
    if (k == 0) {
        error = (options.input == "-" ? std::string("standard input") : options.input) +
                " holds no frame";
        return skFailed;
    }
    progress.finish();
    if (!output.finish(error)) {
        return skFailed;
    }

    const size_t errors = EngineLog::errorCount();
    if (errors > 0 && !options.verbose) {
        std::fprintf(stderr,
                     "karvex-filter: warning: the engine logged %zu error lines (see them with "
                     "--verbose)\n",
                     errors);
    }
    return skSucceeded;
}

} // namespace karvex::tools
