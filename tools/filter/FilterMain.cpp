// karvex-filter: filters photos, raw YUV frames and YUV4MPEG2 streams with the engine and
// writes the results; --demo writes the demo gallery. See --help.
#include "engine/KarvexRenderInternal.h"
#include "filter/DefaultLutFolder.h"
#include "filter/DemoGallery.h"
#include "filter/EngineLog.h"
#include "filter/FilterOptions.h"
#include "filter/FilterRun.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRunFailed = karvex::tools::FilterRun::skFailed;
constexpr int kBadCommandLine = karvex::tools::FilterRun::skBadCommandLine;
const char kNullDevice[] = "/dev/null";

int fail(const std::string& error, int code) {
    std::fprintf(stderr, "karvex-filter: %s\n", error.c_str());
    return code;
}

// A closed standard descriptor would be taken by the next file opened, an output's
// temporary file say, and the notes or the progress meant for it would land in that file.
// Each one closed gets the null device, which takes the lowest free number: its own.
void openClosedStandardDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ::open(kNullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    using karvex::tools::FilterOptions;
    openClosedStandardDescriptors();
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
    const int status = karvex::tools::FilterRun::run(options, error);
    return status == karvex::tools::FilterRun::skSucceeded ? status : fail(error, status);
}
