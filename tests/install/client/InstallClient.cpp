// Filters a colourful NV21 gradient with the installed monochrome table: every chroma byte
// must come out neutral while the luma keeps its gradient.
// Usage: install-client <table folder>
#include <KarvexRender.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kNeutralChroma = 128;
// Code values the two full-range conversions and the table interpolation may round by.
constexpr int kTolerance = 3;
constexpr int kLeastLumaRange = 150;
const char kMonoTable[] = "mono.cube.rgb.bin";

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: install-client <table folder>\n", stderr);
        return 2;
    }
    std::vector<unsigned char> frame(kWidth * kHeight * 3 / 2);
    for (int row = 0; row < kHeight; ++row) {
        for (int column = 0; column < kWidth; ++column) {
            frame[row * kWidth + column] = static_cast<unsigned char>(column * 255 / (kWidth - 1));
        }
    }
    unsigned char* chroma = frame.data() + kWidth * kHeight;
    for (int row = 0; row < kHeight / 2; ++row) {
        for (int pair = 0; pair < kWidth / 2; ++pair) {
            chroma[row * kWidth + 2 * pair] = static_cast<unsigned char>(40 + pair * 6);
            chroma[row * kWidth + 2 * pair + 1] = static_cast<unsigned char>(220 - row * 7);
        }
    }

    KarvexRender* render = new KarvexRender();
    render->init(true);
    render->setStaticLUTPath(argv[1]);
    render->setYUVsize(kWidth, kHeight, kWidth, kHeight, NV21);
    render->initFilterByStrID(kMonoTable);
    render->applyFilter(frame.data(), NV21);
    delete render;

    int worstChroma = 0;
    for (int i = 0; i < kWidth * kHeight / 2; ++i) {
        worstChroma = std::max(worstChroma, std::abs(chroma[i] - kNeutralChroma));
    }
    const auto luma = std::minmax_element(frame.begin(), frame.begin() + kWidth * kHeight);
    const int lumaRange = *luma.second - *luma.first;
    if (worstChroma > kTolerance || lumaRange < kLeastLumaRange) {
        std::fprintf(stderr, "not filtered: chroma off neutral by %d, luma range %d\n", worstChroma,
                     lumaRange);
        return 1;
    }
    std::puts("filtered through the installed library");
    return 0;
}
