// karvex-filter: filters photos, raw YUV frames and YUV4MPEG2 streams with the engine and
// writes the results; --demo writes the demo gallery. See --help.
#include "engine/KarvexRenderInternal.h"
#include "filter/DefaultLutFolder.h"
#include "filter/DemoGallery.h"
#include "filter/EngineLog.h"
#include "filter/FilterOptions.h"
#include "filter/FilterRun.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kRunFailed = 1;
constexpr int kBadCommandLine = 2;

int fail(const std::string& error, int code) {
    std::fprintf(stderr, "karvex-filter: %s\n", error.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    using karvex::tools::FilterOptions;
    const std::string lutFolder = karvex::tools::defaultLutFolder();
    if (argc <= 1) {
        std::fputs(FilterOptions::usage(lutFolder).c_str(), stderr);
        return kBadCommandLine;
    }
    FilterOptions options;
    std::string error;
    if (!FilterOptions::parse(argc - 1, argv + 1, lutFolder, options, error)) {
        return fail(error, kBadCommandLine);
    }
    if (options.help) {
        std::fputs(FilterOptions::usage(lutFolder).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("karvex-filter, Karvex Render %s\n", skVersion);
        return 0;
    }
    karvex::tools::EngineLog::install(options.verbose);
    if (options.demo) {
        return karvex::tools::DemoGallery::run(karvex::tools::demoPhoto(), options.lutDir,
                                               options.demoDir, error)
                   ? 0
                   : fail(error, kRunFailed);
    }
    return karvex::tools::FilterRun::run(options, error) ? 0 : fail(error, kRunFailed);
}
