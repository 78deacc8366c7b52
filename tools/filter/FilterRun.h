#pragma once

#include "filter/FilterOptions.h"

#include <string>

namespace karvex::tools {

// One karvex-filter run: opens the input, checks the outputs and the table, opens the outputs,
// starts the engine for the input's frames, then filters and writes frame after frame (the
// outputs get nothing before the first frame is filtered): a reader thread reads
// and converts the next frames and a writer thread converts and writes the previous ones
// while the engine renders. Everything that can be refused is refused before the first
// frame; a stream that breaks off, or a frame the engine leaves unfiltered, ends the run with
// an error; a stream or raw file then leaves a regular file as it was (pictures written so
// far stay).
class FilterRun {
public:
    static constexpr int skSucceeded = 0;
    static constexpr int skFailed = 1;
    static constexpr int skBadCommandLine = 2;

    // The exit status of the run; `error` says why it is not skSucceeded.
    static int run(const FilterOptions& options, std::string& error);
};

} // namespace karvex::tools
