#include "filter/DefaultLutFolder.h"

#include <filesystem>
#include <system_error>

namespace karvex::tools {

std::string defaultLutFolder() {
    namespace fs = std::filesystem;
    // In the build tree the tables lie next to the tool; an installed tool finds them from
    // the folder of its executable, so the installed tree works under any prefix.
    const fs::path buildTables(KARVEX_FILTER_LUT_DIR);
    std::error_code failure;
    const fs::path tool = fs::read_symlink("/proc/self/exe", failure);
    if (failure || fs::equivalent(tool.parent_path(), buildTables.parent_path(), failure)) {
        return buildTables.string();
    }
    return (tool.parent_path() / KARVEX_FILTER_INSTALLED_LUT_DIR).lexically_normal().string();
}

} // namespace karvex::tools
