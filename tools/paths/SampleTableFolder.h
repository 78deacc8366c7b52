#pragma once

#include <string>

namespace karvex::paths {

// The table folder a binary reads when it is given none: the tables the build wrote when the
// binary lies in the build folder (or its file is unknown), otherwise the tables installed
// with it, `installedTables` relative to the folder of `binary`.
std::string sampleTableFolder(const std::string& binary, const std::string& installedTables);

} // namespace karvex::paths
