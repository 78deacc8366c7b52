#pragma once

#include "filter/FilterOptions.h"

#include <string>

namespace karvex::tools {

// One karvex-filter run: opens the input, checks the table and the outputs, then filters and
// writes frame after frame. Everything that can be refused is refused before the first frame;
// a stream that breaks off, or a frame the engine leaves unfiltered, ends the run with an
// error; a stream or raw file then leaves a regular file as it was (pictures written so far
// stay).
class FilterRun {
public:
    static bool run(const FilterOptions& options, std::string& error);
};

} // namespace karvex::tools
