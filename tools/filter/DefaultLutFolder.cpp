/*
 * Works out the filter tool's default table folder and demo photo from the running executable's
 * own path, which is passed with an install folder to the path helpers.
 */
#include "filter/DefaultLutFolder.h"

#include "paths/SampleTableFolder.h"

#include <filesystem>
#include <system_error>

namespace karvex::tools {

namespace {

constexpr char kDemoPhoto[] = "coffee.png";
// The build copies the demo photo into this folder beside the tool.
constexpr char kBuildSamples[] = "samples";

std::string toolFile() {
    std::error_code failure;
    // The error_code overload does not throw; a failed read gives an empty path.
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", failure);
    return failure ? std::string() : tool.string();
}

} // namespace

std::string defaultLutFolder() {
    return paths::sampleTableFolder(toolFile(), KARVEX_FILTER_INSTALLED_LUT_DIR);
}

std::string demoPhoto() {
    const std::filesystem::path folder(
        paths::sampleFolder(toolFile(), kBuildSamples, KARVEX_FILTER_INSTALLED_SAMPLE_DIR));
    return (folder / kDemoPhoto).string();
}

} // namespace karvex::tools
