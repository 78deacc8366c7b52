// Writes the glitch tables compiled into the engine, GlitchTables.cpp: for each of the two sets
// (glitch, and zorbel with much smaller blocks) and each frame shape, 16 frames of 16
// rectangles (left, top, right, bottom) and 16 frames of 16 displacements (dx, dy), in texture
// coordinates.
//   rectangles    sizes spread between the set's smallest and largest block, skewed towards
//                 small ones so that their mean is the set's mean; a fixed share touches an
//                 edge of the frame, the others lie strictly inside it; none lies wholly
//                 inside the forbidden zone (0.3, 0.7, 0.7, 0.3) at the centre of the frame
//   displacements uniform within [-0.01, 0.01] on each axis
// A few rows are fixed values that the engine's tests quote.
// Usage: karvex-gen-glitch <output directory>
//
// Every value is an integer count of millionths, drawn from a fixed-seed generator with integer
// arithmetic only and printed from integers, so every compiler and platform writes the same
// file; the build checks the committed source against a fresh run.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Values are millionths of the frame's extent.
constexpr int64_t kOne = 1000000;
constexpr int kFrames = 16;
constexpr int kPerFrame = 16;
constexpr int kRects = kFrames * kPerFrame;
constexpr int64_t kMaxOffset = 10000;
constexpr int64_t kZoneLow = 300000;
constexpr int64_t kZoneHigh = 700000;
constexpr size_t kColumnLimit = 100;

struct Spread {
    int64_t min;
    int64_t mean;
    int64_t max;
};

struct Rect {
    int64_t left, top, right, bottom;
};

// A rectangle of a table that is given rather than drawn.
struct FixedRect {
    int index; // 4-float index within the table: 16 * frame + rectangle
    Rect rect;
};

struct FixedOffset {
    int index;
    int64_t dx, dy;
};

struct TableSpec {
    const char* space;
    const char* shape;
    uint64_t seed;
    Spread width;
    Spread height;
    int touching; // rectangles of the table that touch an edge of the frame
    std::vector<FixedRect> fixedRects;
    std::vector<FixedOffset> fixedOffsets;
};

const std::vector<TableSpec> kTables = {
    {"glitch",
     "landscape",
     0x6c616e6467311ull,
     {100, 57000, 295000},
     {2000, 195000, 719000},
     108,
     {{0, {125622, 221810, 201058, 0}}, {3, {90575, 910042, 224199, 761909}}},
     {{0, 6008, -4108}}},
    {"glitch",
     "portrait",
     0x706f727467311ull,
     {2000, 189000, 711000},
     {500, 56000, 291000},
     108,
     {{0, {0, 848305, 301961, 712364}}},
     {}},
    {"zorbel",
     "landscape",
     0x6c616e647a311ull,
     {20, 12000, 43000},
     {300, 25000, 50000},
     13,
     {{0, {655853, 181582, 658565, 178588}}},
     {}},
    {"zorbel", "portrait", 0x706f72747a311ull, {100, 24000, 50000}, {20, 12000, 44000}, 13, {}, {}},
};

// splitmix64: a small generator whose output is fixed by its seed.
class Generator {
public:
    explicit Generator(uint64_t seed) : state(seed) {}
    uint64_t next() {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // An integer in [low, high].
    int64_t range(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
    }
    template <typename T> void shuffle(std::vector<T>& values) {
        for (size_t i = values.size(); i > 1; --i) {
            std::swap(values[i - 1], values[static_cast<size_t>(range(0, int64_t(i) - 1))]);
        }
    }

private:
    uint64_t state;
};

// count sizes from spread.min to spread.max whose mean is close to spread.mean: evenly spaced
// points u of [0, 1], jittered, mapped to min + (max - min) * u^e. The power e is a or a + 1,
// mixed so that the mean of u^e, 1 / (e + 1), equals (mean - min) / (max - min).
std::vector<int64_t> drawSizes(Generator& random, Spread spread, int count) {
    const int64_t num = spread.mean - spread.min;
    const int64_t den = spread.max - spread.min;
    const int64_t a1 = den / num; // a + 1
    // The share of a + 1 in millionths: (a + 2) (den - (a + 1) num) / den.
    const int64_t share = kOne * (a1 + 1) * (den - a1 * num) / den;
    const int64_t step = kOne / (count - 1);
    std::vector<int64_t> sizes;
    for (int i = 0; i < count; ++i) {
        if (i == 0 || i == count - 1) {
            sizes.push_back(i == 0 ? spread.min : spread.max);
            continue;
        }
        const int64_t u = i * kOne / (count - 1) + random.range(-step / 2, step / 2);
        const int64_t power = random.range(0, kOne - 1) < share ? a1 : a1 - 1;
        int64_t p = kOne;
        for (int64_t k = 0; k < power; ++k) {
            p = p * u / kOne;
        }
        sizes.push_back(spread.min + den * p / kOne);
    }
    random.shuffle(sizes);
    return sizes;
}

bool touchesEdge(const Rect& r) {
    return r.left == 0 || r.bottom == 0 || r.right == kOne || r.top == kOne;
}

bool insideZone(const Rect& r) {
    return r.left >= kZoneLow && r.right <= kZoneHigh && r.bottom >= kZoneLow && r.top <= kZoneHigh;
}

Rect placeRect(Generator& random, int64_t w, int64_t h, bool touching) {
    for (;;) {
        int64_t x = 0;
        int64_t y = 0;
        if (touching) {
            x = random.range(0, kOne - w);
            y = random.range(0, kOne - h);
            switch (random.range(0, 3)) {
            case 0:
                x = 0;
                break;
            case 1:
                x = kOne - w;
                break;
            case 2:
                y = 0;
                break;
            default:
                y = kOne - h;
                break;
            }
        } else {
            x = random.range(1, kOne - w - 1);
            y = random.range(1, kOne - h - 1);
        }
        const Rect rect = {x, y + h, x + w, y};
        if (!insideZone(rect)) {
            return rect;
        }
    }
}

std::vector<Rect> makeRects(const TableSpec& spec, Generator& random) {
    std::vector<char> fixed(kRects, 0);
    int fixedTouching = 0;
    for (const FixedRect& f : spec.fixedRects) {
        fixed[f.index] = 1;
        fixedTouching += touchesEdge(f.rect) ? 1 : 0;
    }
    const int freeCount = kRects - static_cast<int>(spec.fixedRects.size());
    const std::vector<int64_t> widths = drawSizes(random, spec.width, freeCount);
    const std::vector<int64_t> heights = drawSizes(random, spec.height, freeCount);
    std::vector<char> touching(freeCount, 0);
    for (int i = 0; i < spec.touching - fixedTouching; ++i) {
        touching[i] = 1;
    }
    random.shuffle(touching);

    std::vector<Rect> rects(kRects);
    for (const FixedRect& f : spec.fixedRects) {
        rects[f.index] = f.rect;
    }
    int drawn = 0;
    for (int i = 0; i < kRects; ++i) {
        if (!fixed[i]) {
            rects[i] = placeRect(random, widths[drawn], heights[drawn], touching[drawn]);
            ++drawn;
        }
    }
    return rects;
}

std::vector<int64_t> makeOffsets(const TableSpec& spec, Generator& random) {
    std::vector<int64_t> values;
    for (int i = 0; i < 2 * kRects; ++i) {
        values.push_back(random.range(-kMaxOffset, kMaxOffset));
    }
    for (const FixedOffset& f : spec.fixedOffsets) {
        values[2 * f.index] = f.dx;
        values[2 * f.index + 1] = f.dy;
    }
    return values;
}

// A float literal of a count of millionths: the shortest decimal of six places at most.
std::string literal(int64_t value) {
    std::string text = value < 0 ? "-" : "";
    const int64_t magnitude = value < 0 ? -value : value;
    char fraction[8];
    std::snprintf(fraction, sizeof(fraction), "%06lld", static_cast<long long>(magnitude % kOne));
    std::string digits = fraction;
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return text + std::to_string(magnitude / kOne) + "." + digits + "f";
}

// One array of 16 frames, each frame a braced group of its values, lines filled up to the
// column limit.
void writeArray(std::string& text, const char* name, int perFrame,
                const std::vector<int64_t>& values) {
    text += "const float " + std::string(name) + "[16][" + std::to_string(perFrame) + "] = {\n";
    for (int frame = 0; frame < kFrames; ++frame) {
        std::string line = "    {";
        for (int i = 0; i < perFrame; ++i) {
            const bool last = i == perFrame - 1;
            const std::string item = literal(values[frame * perFrame + i]) + (last ? "}," : ",");
            if (line.size() + 1 + item.size() > kColumnLimit) {
                text += line + "\n";
                line = "     ";
            } else if (i > 0) {
                line += " ";
            }
            line += item;
        }
        text += line + "\n";
    }
    text += "};\n";
}

std::string makeSource() {
    std::string text =
        "// Generated by karvex-gen-glitch (tools/gen/GenGlitchTables.cpp); do not edit.\n"
        "// clang-format off\n"
        "#include \"effects/GlitchTables.h\"\n";
    const char* space = "";
    for (const TableSpec& spec : kTables) {
        if (std::string(space) != spec.space) {
            if (*space) {
                text += "\n} // namespace " + std::string(space) + "\n";
            }
            space = spec.space;
            text += "\nnamespace " + std::string(space) + " {\n";
        }
        Generator random(spec.seed);
        std::vector<int64_t> rectValues;
        for (const Rect& r : makeRects(spec, random)) {
            rectValues.insert(rectValues.end(), {r.left, r.top, r.right, r.bottom});
        }
        const std::string shape = spec.shape;
        text += "\n";
        writeArray(text, ("sk_" + shape + "_rects").c_str(), 4 * kPerFrame, rectValues);
        text += "\n";
        writeArray(text, ("sk_" + shape + "_offsets").c_str(), 2 * kPerFrame,
                   makeOffsets(spec, random));
    }
    text += "\n} // namespace " + std::string(space) + "\n// clang-format on\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: karvex-gen-glitch <output directory>\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/GlitchTables.cpp";
    const std::string source = makeSource();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "karvex-gen-glitch: cannot create %s\n", path.c_str());
        return 1;
    }
    const bool written = std::fwrite(source.data(), 1, source.size(), file) == source.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "karvex-gen-glitch: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %lu bytes\n", path.c_str(), static_cast<unsigned long>(source.size()));
    return 0;
}
