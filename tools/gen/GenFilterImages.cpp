// Writes the two images compiled into the engine, as zlib streams of raw RGBA rows:
//   film_grain.rgba.z  1024 x 1024, four independent, tileable noise fields centred on 128
//   overlay.rgba.z     1000 x 1000, opaque, black with a faint warm light along the edges
// Usage: karvex-gen-images <output directory>
//
// Only integer arithmetic decides a byte, so every compiler and platform writes the same
// files; the build checks the committed resources against a fresh run.

#include "CompressedFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLevel = 9;
const char kTool[] = "karvex-gen-images";

constexpr int kGrainSize = 1024;
constexpr int kOverlaySize = 1000;
constexpr int kChannels = 4;

// splitmix64: small, fast and fully specified, unlike the standard distributions.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    uint64_t m_state;
};

// One grain channel: white noise, blurred by a small symmetric kernel with wrap-around (so
// the field tiles under GL_REPEAT), scaled to the wanted spread around 128 and clamped.
struct GrainChannel {
    uint64_t seed;
    std::vector<int64_t> kernel; // odd length, applied along rows and then along columns
    int64_t divisor;             // blurred value per code value
    int low;
    int high;
};

// The sum of four 16-bit uniforms, centred on 0: nearly Gaussian, with a standard deviation
// of sqrt((65536^2 - 1) / 3) = 37837.2.
constexpr int64_t kWhiteCentre = 2 * 65535;

// Red and green: kernel 1 6 1 (neighbour correlation 0.32, fine grain), standard deviation
// 38 * 37837 / 35945 = 40 code values, clamped to the full range. Blue and alpha: kernel
// 1 3 1 (correlation 0.55, a slightly coarser grain for larger grain sizes), standard
// deviation 11 * 37837 / 13874 = 30, clamped to 23..233.
const GrainChannel kGrainChannels[kChannels] = {
    {0x4b61726d00000001ull, {1, 6, 1}, 35945, 0, 255},
    {0x4b61726d00000002ull, {1, 6, 1}, 35945, 0, 255},
    {0x4b61726d00000003ull, {1, 3, 1}, 13874, 23, 233},
    {0x4b61726d00000004ull, {1, 3, 1}, 13874, 23, 233},
};

int64_t divideRounded(int64_t value, int64_t divisor) {
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

void fillGrainChannel(const GrainChannel& channel, int index, std::vector<unsigned char>& rgba) {
    const int n = kGrainSize;
    SplitMix64 random(channel.seed);
    std::vector<int64_t> white(static_cast<size_t>(n) * n);
    for (int64_t& w : white) {
        const uint64_t r = random.next();
        w = static_cast<int64_t>((r & 0xffff) + ((r >> 16) & 0xffff) + ((r >> 32) & 0xffff) +
                                 (r >> 48)) -
            kWhiteCentre;
    }

    const int radius = static_cast<int>(channel.kernel.size() / 2);
    std::vector<int64_t> rows(white.size());
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int64_t sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += channel.kernel[k + radius] * white[y * n + (x + k + n) % n];
            }
            rows[y * n + x] = sum;
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int64_t sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += channel.kernel[k + radius] * rows[((y + k + n) % n) * n + x];
            }
            int64_t value = 128 + divideRounded(sum, channel.divisor);
            value = value < channel.low ? channel.low : value > channel.high ? channel.high : value;
            rgba[(static_cast<size_t>(y) * n + x) * kChannels + index] =
                static_cast<unsigned char>(value);
        }
    }
}

std::vector<unsigned char> makeFilmGrain() {
    std::vector<unsigned char> rgba(static_cast<size_t>(kGrainSize) * kGrainSize * kChannels);
    for (int c = 0; c < kChannels; ++c) {
        fillGrainChannel(kGrainChannels[c], c, rgba);
    }
    return rgba;
}

// The light falls off quadratically over this many pixels from each edge; the middle of the
// image stays black.
constexpr int64_t kOverlayBand = 150;
constexpr int64_t kOne = 1 << 16; // fixed point 16.16

// Light of one edge at distance d (in pixels) from it, in 16.16.
int64_t edgeLight(int64_t d) {
    if (d >= kOverlayBand) {
        return 0;
    }
    const int64_t t = kOverlayBand - d;
    return t * t * kOne / (kOverlayBand * kOverlayBand);
}

std::vector<unsigned char> makeOverlay() {
    const int n = kOverlaySize;
    std::vector<unsigned char> rgba(static_cast<size_t>(n) * n * kChannels);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int64_t a = edgeLight(x < n - 1 - x ? x : n - 1 - x);
            const int64_t b = edgeLight(y < n - 1 - y ? y : n - 1 - y);
            // The two nearest edges add up like a screen blend, so corners glow a little more
            // but never exceed the light on the edge itself.
            const int64_t light = a + b - a * b / kOne;
            // Green and blue fade faster than red towards the middle: a warm tint, with the
            // maxima 87, 86, 86 on the edges.
            const int64_t red = 87 * light;
            const int64_t green = 86 * light * (3 * kOne + light) / (4 * kOne);
            const int64_t blue = 86 * light * (kOne + light) / (2 * kOne);
            unsigned char* p = &rgba[(static_cast<size_t>(y) * n + x) * kChannels];
            p[0] = static_cast<unsigned char>((red + kOne / 2) / kOne);
            p[1] = static_cast<unsigned char>((green + kOne / 2) / kOne);
            p[2] = static_cast<unsigned char>((blue + kOne / 2) / kOne);
            p[3] = 255;
        }
    }
    return rgba;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: karvex-gen-images <output directory>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const bool ok = writeCompressed(kTool, dir + "film_grain.rgba.z", makeFilmGrain(), kLevel) &&
                    writeCompressed(kTool, dir + "overlay.rgba.z", makeOverlay(), kLevel);
    return ok ? 0 : 1;
}
