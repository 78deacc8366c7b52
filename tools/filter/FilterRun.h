#pragma once

#include "filter/FilterOptions.h"

#include <string>

namespace karvex::tools {

// One karvex-filter run: reads the input frame, checks the table and the output names, then
// filters and writes every frame of the sequence. Everything that can be refused is refused
// before the first file is written.
class FilterRun {
public:
    static bool run(const FilterOptions& options, std::string& error);
};

} // namespace karvex::tools
