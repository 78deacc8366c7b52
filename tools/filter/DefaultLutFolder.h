#pragma once

#include <string>

namespace karvex::tools {

// The table folder the filter tool reads when no --lut-dir is given: the tables the build
// wrote when the tool runs from the build tree, otherwise the tables installed with the tool
// under its own prefix.
std::string defaultLutFolder();

// The photo --demo filters, found as the table folder is: the build's copy, or the one
// installed with the tool.
std::string demoPhoto();

} // namespace karvex::tools
