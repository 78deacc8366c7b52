#include "paths/SampleTableFolder.h"

#include <filesystem>
#include <system_error>

namespace karvex::paths {

std::string sampleTableFolder(const std::string& binary, const std::string& installedTables) {
    namespace fs = std::filesystem;
    // The build writes its tables next to its binaries; an installed binary finds them from
    // its own folder, so the installed tree works under any prefix. The folder's real path
    // counts: a binary reached through a linked folder (Debian's /lib is /usr/lib) climbs
    // from where it really lies.
    const fs::path buildTables(KARVEX_BUILD_LUT_DIR);
    if (binary.empty()) {
        return buildTables.string();
    }
    std::error_code failure;
    const fs::path folder = fs::absolute(binary, failure).parent_path();
    const fs::path realFolder = failure ? fs::path() : fs::canonical(folder, failure);
    if (failure || fs::equivalent(realFolder, buildTables.parent_path(), failure)) {
        return buildTables.string();
    }
    return (realFolder / installedTables).lexically_normal().string();
}

} // namespace karvex::paths
