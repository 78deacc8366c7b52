// karvex-lut INPUT OUTPUT: converts a .cube table or a HaldCLUT PNG into the engine's raw
// lookup-table file.
#include "lut/LutConverter.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: karvex-lut INPUT OUTPUT (INPUT: .cube table or HaldCLUT "
                             "PNG)\n");
        return 2;
    }
    karvex::tools::LutTable table;
    std::string error;
    if (!karvex::tools::LutConverter::run(argv[1], argv[2], table, error)) {
        std::fprintf(stderr, "karvex-lut: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: edge %d, %zu bytes\n", argv[2], table.edge, table.rgba.size());
    return 0;
}
