#include "filter/DefaultLutFolder.h"

#include "paths/SampleTableFolder.h"

#include <filesystem>
#include <system_error>

namespace karvex::tools {

std::string defaultLutFolder() {
    std::error_code failure;
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", failure);
    return paths::sampleTableFolder(failure ? std::string() : tool.string(),
                                    KARVEX_FILTER_INSTALLED_LUT_DIR);
}

} // namespace karvex::tools
