#include "paths/SampleTableFolder.h"

#include <filesystem>
#include <system_error>

namespace karvex::paths {

std::string sampleTableFolder(const std::string& binary, const std::string& installedTables) {
    namespace fs = std::filesystem;
    // The build writes its tables next to its binaries; an installed binary finds them from
    // its own folder, so the installed tree works under any prefix.
    const fs::path buildTables(KARVEX_BUILD_LUT_DIR);
    if (binary.empty()) {
        return buildTables.string();
    }
    std::error_code failure;
    const fs::path folder = fs::absolute(binary, failure).parent_path();
    if (failure || fs::equivalent(folder, buildTables.parent_path(), failure)) {
        return buildTables.string();
    }
    return (folder / installedTables).lexically_normal().string();
}

} // namespace karvex::paths
