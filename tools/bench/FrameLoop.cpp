// karvex-bench-frames: the packed road as a whole process, for side-by-side timings with other
// programs that read and write the same NV21 frame (tools/bench/compare-lut3d.sh).
//   karvex-bench-frames cube              the benchmark's table as a .cube file
//   karvex-bench-frames frame W H         the benchmark's NV21 frame of W x H pixels
//   karvex-bench-frames run W H N         that frame through the packed road N times, each
//                                         filtered frame written out
// Everything goes to standard output.
#include "bench/BenchEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kTable[] = "warm.cube.rgb.bin";

int usage() {
    std::fprintf(stderr, "usage: karvex-bench-frames cube | frame W H | run W H N\n");
    return 2;
}

bool write(const void* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, stdout) == size;
}

// The table file holds n^3 RGBA entries, red fastest, as a .cube file lists them.
int writeCube() {
    const std::string path = std::string(KARVEX_BENCH_LUT_DIR) + "/" + kTable;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<unsigned char> table;
    unsigned char chunk[4096];
    for (size_t read; (read = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        table.insert(table.end(), chunk, chunk + read);
    }
    std::fclose(file);
    int n = 1;
    while (static_cast<size_t>(n + 1) * (n + 1) * (n + 1) * 4 <= table.size()) {
        ++n;
    }
    std::printf("LUT_3D_SIZE %d\n", n);
    for (size_t i = 0; i < static_cast<size_t>(n) * n * n; ++i) {
        std::printf("%.6f %.6f %.6f\n", table[i * 4] / 255.0, table[i * 4 + 1] / 255.0,
                    table[i * 4 + 2] / 255.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using karvex::bench::BenchEngine;
    if (argc == 2 && std::strcmp(argv[1], "cube") == 0) {
        return writeCube();
    }
    const bool frameOnly = argc == 4 && std::strcmp(argv[1], "frame") == 0;
    const bool run = argc == 5 && std::strcmp(argv[1], "run") == 0;
    if (!frameOnly && !run) {
        return usage();
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int frames = run ? std::atoi(argv[4]) : 0;
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0 || frames < 0) {
        return usage();
    }
    BenchEngine engine(width, height, width, NV21);
    const std::vector<unsigned char> input(engine.frameData(),
                                           engine.frameData() + engine.frameBytes());
    if (frameOnly) {
        return write(input.data(), input.size()) ? 0 : 1;
    }
    engine.select(kTable, 0);
    for (int i = 0; i < frames; ++i) {
        std::memcpy(engine.frameData(), input.data(), input.size());
        engine.applyFilter();
        if (!write(engine.frameData(), engine.frameBytes())) {
            return 1;
        }
    }
    return 0;
}
