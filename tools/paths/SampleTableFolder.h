#pragma once

#include <string>

namespace karvex::paths {

// The folder of the sample files a binary ships with (the lookup tables, the demo photo):
// `buildFolder` beside the binary when the binary lies at the top of a build folder, where
// the build writes its binaries and its samples, otherwise `installedFolder` relative to the
// folder of `binary`. With `binary` unknown (empty), `buildFolder` as it is given.
std::string sampleFolder(const std::string& binary, const std::string& buildFolder,
                         const std::string& installedFolder);

// The table folder a binary reads when it is given none: the build's tables ("luts") or
// those installed with it, `installedTables` relative to its folder.
std::string sampleTableFolder(const std::string& binary, const std::string& installedTables);

} // namespace karvex::paths
