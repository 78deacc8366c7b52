// karvex-filter: filters a photo or a raw YUV frame with the engine and writes the result;
// without arguments it writes the demo gallery into ./out. See --help.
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
const char kDemoFolder[] = "out";

int fail(const std::string& error, int code) {
    std::fprintf(stderr, "karvex-filter: %s\n", error.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    using karvex::tools::FilterOptions;
    std::string error;
    const std::string lutFolder = karvex::tools::defaultLutFolder();
    if (argc <= 1) {
        karvex::tools::EngineLog::install(false);
        return karvex::tools::DemoGallery::run(KARVEX_FILTER_SAMPLE, lutFolder, kDemoFolder, error)
                   ? 0
                   : fail(error, kRunFailed);
    }
    FilterOptions options;
    if (!FilterOptions::parse(argc - 1, argv + 1, lutFolder, options, error)) {
        return fail(error, kBadCommandLine);
    }
    if (options.help) {
        std::fputs(FilterOptions::usage(lutFolder).c_str(), stdout);
        return 0;
    }
    karvex::tools::EngineLog::install(options.verbose);
    return karvex::tools::FilterRun::run(options, error) ? 0 : fail(error, kRunFailed);
}
