// karvex-lut INPUT OUTPUT: converts a .cube table or a HaldCLUT PNG into the engine's raw
// lookup-table file.
#include "imageio/OutputFile.h"
#include "lut/LutConverter.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: karvex-lut INPUT OUTPUT | --help | --version\n"
    "  INPUT: a .cube table or a HaldCLUT PNG; OUTPUT: the engine's table file (n x n x n\n"
    "  entries of R, G, B and an unused byte, red varying fastest). A regular OUTPUT is\n"
    "  replaced only when complete; links are followed, FIFOs and devices written through.\n";
constexpr int kBadCommandLine = 2;

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("karvex-lut, Karvex Render %s\n", KARVEX_VERSION_TEXT);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return kBadCommandLine;
    }
    karvex::tools::LutTable table;
    std::string error;
    if (!karvex::tools::LutConverter::run(argv[1], argv[2], table, error)) {
        std::fprintf(stderr, "karvex-lut: %s\n", error.c_str());
        return 1;
    }
    // A table written to standard output is the only thing there.
    if (!karvex::tools::OutputFile::namesStandardOutput(argv[2])) {
        std::printf("%s: edge %d, %zu bytes\n", argv[2], table.edge, table.rgba.size());
    }
    return 0;
}
