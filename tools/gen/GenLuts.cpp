// Writes sample lookup tables in the engine's format: n^3 RGBA entries of one byte per
// channel, red varying fastest, then green, then blue (entry index i stands for i / (n - 1)).
// The four preset identifiers get looks that suit their presets; the other tables are
// plain looks for trying filters out.
// Usage: karvex-gen-luts <output directory>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r;
    double g;
    double b;
};

double clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

double luma(const Rgb& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

double smooth(double v) {
    return v * v * (3 - 2 * v);
}

// Contrast: blends towards a smoothstep S-curve.
Rgb contrast(const Rgb& c, double amount) {
    return {mix(c.r, smooth(c.r), amount), mix(c.g, smooth(c.g), amount),
            mix(c.b, smooth(c.b), amount)};
}

// Saturation: 1 keeps the colour, 0 gives its grey, above 1 strengthens it.
Rgb saturation(const Rgb& c, double amount) {
    const double l = luma(c);
    return {mix(l, c.r, amount), mix(l, c.g, amount), mix(l, c.b, amount)};
}

// Maps 0..1 onto black..white, lifting the blacks and lowering the whites.
Rgb range(const Rgb& c, double black, double white) {
    return {mix(black, white, c.r), mix(black, white, c.g), mix(black, white, c.b)};
}

Rgb offset(const Rgb& c, const Rgb& d, double weight) {
    return {c.r + d.r * weight, c.g + d.g * weight, c.b + d.b * weight};
}

Rgb identity(const Rgb& c) {
    return c;
}

Rgb warm(const Rgb& c) {
    return {c.r * 1.06 + 0.02, c.g * 1.01, c.b * 0.9};
}

Rgb cool(const Rgb& c) {
    return {c.r * 0.92, c.g, c.b * 1.06 + 0.02};
}

Rgb mono(const Rgb& c) {
    const double l = clamp01(luma(c));
    const double v = mix(l, smooth(l), 0.3);
    return {v, v, v};
}

Rgb fadedFilm(const Rgb& c) {
    const Rgb faded = range(contrast(saturation(c, 0.75), 0.25), 0.08, 0.92);
    // A little warmth in the lifted shadows.
    return offset(faded, {0.015, 0.005, -0.01}, 1 - luma(c));
}

Rgb tealOrange(const Rgb& c) {
    const double l = clamp01(luma(c));
    const Rgb teal = {-0.06, 0.02, 0.05};
    const Rgb orange = {0.06, 0.0, -0.07};
    const Rgb shifted = offset(offset(c, teal, 1 - smooth(l)), orange, smooth(l));
    return contrast(saturation(shifted, 1.1), 0.2);
}

// Preset looks: film with grain and vignette, soft film with grain, vivid with vignette and
// golden under the edge-light overlay.
Rgb classicFilm(const Rgb& c) {
    return offset(saturation(contrast(c, 0.35), 0.9), {0.015, 0.0, -0.015}, 1);
}

Rgb softFilm(const Rgb& c) {
    const Rgb soft = range(saturation(c, 0.85), 0.05, 0.97);
    return offset(soft, {-0.01, 0.0, 0.015}, 1 - luma(c));
}

Rgb vivid(const Rgb& c) {
    return contrast(saturation(c, 1.25), 0.2);
}

Rgb golden(const Rgb& c) {
    const double l = clamp01(luma(c));
    return offset(range(c, 0.03, 1.0), {0.05, 0.01, -0.06}, l);
}

struct Table {
    const char* name;
    int edge;
    Rgb (*look)(const Rgb&);
};

const Table kTables[] = {
    {"p4_1.cube.rgb.bin", 33, classicFilm},
    {"p4_1b.cube.rgb.bin", 33, softFilm},
    {"p4_1c.cube.rgb.bin", 33, vivid},
    {"p4_3.cube.rgb.bin", 33, golden},
    {"identity.cube.rgb.bin", 16, identity},
    {"warm.cube.rgb.bin", 32, warm},
    {"cool.cube.rgb.bin", 32, cool},
    {"mono.cube.rgb.bin", 32, mono},
    {"faded_film.cube.rgb.bin", 33, fadedFilm},
    {"teal_orange.cube.rgb.bin", 33, tealOrange},
};

unsigned char toByte(double v) {
    return static_cast<unsigned char>(std::lround(clamp01(v) * 255));
}

bool writeTable(const std::string& dir, const Table& table) {
    const int n = table.edge;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(n) * n * n * 4);
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                const Rgb out =
                    table.look({r / double(n - 1), g / double(n - 1), b / double(n - 1)});
                bytes.insert(bytes.end(), {toByte(out.r), toByte(out.g), toByte(out.b), 255});
            }
        }
    }
    const std::string path = dir + table.name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "karvex-gen-luts: cannot create %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "karvex-gen-luts: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: karvex-gen-luts <output directory>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    for (const Table& table : kTables) {
        if (!writeTable(dir, table)) {
            return 1;
        }
    }
    return 0;
}
