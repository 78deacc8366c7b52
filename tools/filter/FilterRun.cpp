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
    std::string readError;
    std::string writeError;
    std::thread reader;
    std::thread writer;

    // Ends every stage at once: after a failure the frames still on their way are not needed.
    void cancel(FrameInput& input) {
        input.stop();
        free.cancel();
        read.cancel();
        filtered.cancel();
    }

    // Starts the reader and the writer with every frame free; `error` says why they could not
    // start.
    void start(FrameInput& input, FrameOutput& output, Progress& progress, std::string& error) {
        for (size_t i = 0; i < kFramesInFlight; ++i) {
            free.push(YuvFrame());
        }
        try {
            reader = std::thread([this, &input] {
                YuvFrame frame;
                while (free.pop(frame) && input.next(frame, readError) &&
                       read.push(std::move(frame))) {
                }
                read.close();
            });
            writer = std::thread([this, &input, &output, &progress] {
                YuvFrame frame;
                while (filtered.pop(frame)) {
                    if (!output.write(frame, writeError)) {
                        cancel(input);
                        return;
                    }
                    progress.frameDone();
                    free.push(std::move(frame));
                }
            });
        } catch (const std::system_error& failure) {
            cancel(input);
            error = std::string("cannot start a thread: ") + failure.what();
        }
    }

    // Waits for the writer to write what it was given and for the reader to stop.
    void join() {
        filtered.close();
        for (std::thread* thread : {&writer, &reader}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
    }
};

// Opens the input, checks the outputs and the table, and opens the outputs: skSucceeded, or the
// exit status of the refusal. Standard output carries nothing but the frames when they go there,
// and the file notes would break a progress line rewritten in place.
int openFiles(const FilterOptions& options, bool showProgress, bool inPlace, FrameInput& input,
              FrameOutput& output, std::string& error) {
    std::string note;
    if (!input.open(options, note, error)) {
        return input.refusedCommandLine() ? FilterRun::skBadCommandLine : FilterRun::skFailed;
    }
    if (!output.check(options, input, error)) {
        return output.refusedCommandLine() ? FilterRun::skBadCommandLine : FilterRun::skFailed;
    }
    if (!LutDirectory::checkTable(options.lutDir, options.filter, error)) {
        return FilterRun::skFailed;
    }
    std::FILE* notes =
        options.quiet || FrameOutput::usesStandardOutput(options) || (showProgress && inPlace)
            ? nullptr
            : stdout;
    // The outputs open before the engine starts: what they cannot take is refused without it.
    if (!output.open(notes, error)) {
        return FilterRun::skFailed;
    }
    if (!note.empty() && !options.quiet) {
        std::fprintf(stderr, "karvex-filter: note: %s\n", note.c_str());
    }
    return FilterRun::skSucceeded;
}

// Starts the engine with the run's look; a glitch seed that only the sprite seed gives holds
// on every frame.
bool startEngine(const FilterOptions& options, FrameFilter& filter, std::string& error) {
    if (!filter.ready(error) || !filter.select(options, error)) {
        return false;
    }
    if (!options.glitchSeedGiven && options.zorbelSeedGiven && options.zorbelGlitchSeed != 0) {
        filter.setGlitchSeed(options.zorbelGlitchSeed);
    }
    return true;
}

// Filters every frame the input gives while the reader and the writer run beside the engine;
// returns the number of frames the engine was given. `error` holds the earliest frame's
// failure: a write before a refusal before a read. Frame k carries the moment k / fps after
// the start as its time: the sprite timeline and the glitch cadence follow it however long
// each frame takes to render, so every run gives the same frames.
long long filterFrames(const FilterOptions& options, FrameInput& input, FrameOutput& output,
                       FrameFilter& filter, Progress& progress, std::string& error) {
    const int64_t startUs = (options.zorbelSeedGiven ? options.zorbelSpriteSeed : kTimelineStart) *
                            kMicrosecondsPerMillisecond;
    const double fps = input.stream().fps();
    Pipeline pipeline;
    pipeline.start(input, output, progress, error);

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
    pipeline.join();
    if (error.empty()) {
        error = !pipeline.writeError.empty() ? pipeline.writeError
                : !refusal.empty()           ? refusal
                                             : pipeline.readError;
    }
    return k;
}

} // namespace

int FilterRun::run(const FilterOptions& options, std::string& error) {
    const bool showProgress = Progress::wanted(options.progress, options.quiet);
    const bool inPlace = Progress::onTerminal();
    FrameInput input;
    FrameOutput output;
    const int opened = openFiles(options, showProgress, inPlace, input, output, error);
    if (opened != skSucceeded) {
        return opened;
    }
    if (options.verbose) {
        std::fprintf(stderr, "karvex-filter: GL renderer: %s\n",
                     FrameFilter::rendererName().c_str());
    }

    FrameFilter filter(options.lutDir, input.geometry(), options.optimization);
    if (!startEngine(options, filter, error)) {
        return skFailed;
    }
    Progress progress(showProgress, inPlace, input.total());
    const long long frames = filterFrames(options, input, output, filter, progress, error);
    if (!error.empty()) {
        return skFailed;
    }
    if (frames == 0) {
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
