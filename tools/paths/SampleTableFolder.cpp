#include "paths/SampleTableFolder.h"

#include <filesystem>
#include <system_error>

namespace karvex::paths {

namespace {

// A build folder holds its cache at the top, where the binaries are written, and no installed
// binary's folder holds one: the binaries carry no path of the build.
constexpr char kBuildFolderMark[] = "CMakeCache.txt";
constexpr char kBuildTables[] = "luts";

} // namespace

std::string sampleFolder(const std::string& binary, const std::string& buildFolder,
                         const std::string& installedFolder) {
    namespace fs = std::filesystem;
    if (binary.empty()) {
        return buildFolder;
    }
    // The folder's real path counts: a binary reached through a linked folder (Debian's /lib
    // is /usr/lib) climbs from where it really lies.
    std::error_code failure;
    const fs::path folder = fs::canonical(fs::absolute(binary, failure).parent_path(), failure);
    if (failure) {
        return buildFolder;
    }
    if (fs::is_regular_file(folder / kBuildFolderMark, failure)) {
        return (folder / buildFolder).string();
    }
    return (folder / installedFolder).lexically_normal().string();
}

std::string sampleTableFolder(const std::string& binary, const std::string& installedTables) {
    return sampleFolder(binary, kBuildTables, installedTables);
}

} // namespace karvex::paths
