// Writes the sprite document compiled into the engine, zorbel.json: six looping sprites of the
// Zorbel effect, every keyframe blended with "screen", 25 ms apart.
//   sprites 1 and 2  single images gliding sideways, opacity 0.7
//   sprites 3 and 4  single images standing still, opacity ramping 0.2 -> 0.8 -> 0.2
//   sprites 5 and 6  a five-frame strip standing still, stepping once through its frames,
//                    opacity 0.8
// The last keyframe of each sprite is invisible: it only ends the sprite's cycle.
// Usage: karvex-gen-sprites <output directory>
//
// Every value is an integer count of ten-millionths and is printed from integers, so every
// compiler and platform writes the same file; the build checks the committed resource against
// a fresh run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Values are written in ten-millionths.
constexpr long long kOne = 10000000;
constexpr int kFrameStepMs = 25;
constexpr long long kRampLow = 2000000;
constexpr long long kRampHigh = 8000000;

struct SpriteSpec {
    int spriteId;
    int firstMs;
    int lastMs;
    std::vector<const char*> paths; // imageId 1, 2, ... in order
    long long maxWidth;
    long long maxHeight;
    long long scale;
    // The centre glides from fromX towards toX, one equal step per keyframe, and reaches
    // toX on the last keyframe; equal values stand still.
    long long fromX;
    long long toX;
    long long y;
    bool opacityRamp; // otherwise the constant opacity below
    long long opacity;
};

const char* const kStripFrames[] = {
    "textures/zor00001.png", "textures/zor00002.png", "textures/zor00003.png",
    "textures/zor00004.png", "textures/zor00005.png",
};

const std::vector<SpriteSpec> kSprites = {
    {1,
     500,
     1200,
     {"textures/zorbel_01.png"},
     1000000,
     1000000,
     6000000,
     9000000,
     7000000,
     9000000,
     false,
     7000000},
    {2,
     1100,
     2000,
     {"textures/zorbel_02.png"},
     1000000,
     1000000,
     6000000,
     1000000,
     3000000,
     7500000,
     false,
     7000000},
    {3,
     1900,
     2900,
     {"textures/zorbel_07.png"},
     1000000,
     1000000,
     6000000,
     8000000,
     8000000,
     4000000,
     true,
     0},
    {4,
     3200,
     4000,
     {"textures/zorbel_08.png"},
     1000000,
     1000000,
     6000000,
     7000000,
     7000000,
     1500000,
     true,
     0},
    {5,
     1500,
     2500,
     {std::begin(kStripFrames), std::end(kStripFrames)},
     3000000,
     1000000,
     9500000,
     3500000,
     3500000,
     1500000,
     false,
     8000000},
    {6,
     2600,
     3400,
     {std::begin(kStripFrames), std::end(kStripFrames)},
     3000000,
     1000000,
     9500000,
     9500000,
     9500000,
     6500000,
     false,
     8000000},
};

long long divideRounded(long long value, long long divisor) {
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

// A value in ten-millionths as a JSON number with at least one fraction digit: 0.8931034,
// 0.7, 0.0.
std::string decimal(long long units) {
    std::string text = units < 0 ? "-" : "";
    const long long magnitude = std::llabs(units);
    char fraction[16];
    std::snprintf(fraction, sizeof(fraction), "%07lld", magnitude % kOne);
    std::string digits = fraction;
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return text + std::to_string(magnitude / kOne) + "." + digits;
}

std::string keyframe(const SpriteSpec& sprite, int index, int count, int animationId) {
    const long long x =
        sprite.fromX + divideRounded((sprite.toX - sprite.fromX) * (index + 1), count);
    const int half = (count - 1) / 2;
    const long long opacity =
        sprite.opacityRamp
            ? kRampLow + (kRampHigh - kRampLow) * (half - std::abs(index - half)) / half
            : sprite.opacity;
    const int images = static_cast<int>(sprite.paths.size());
    const int imageId = std::min(images, index * images / (count - 1) + 1);
    const bool visible = index < count - 1;

    std::string text = "{\"animationId\": " + std::to_string(animationId);
    text += ", \"blendingMode\": \"screen\"";
    text += ", \"center\": [" + decimal(x) + ", " + decimal(sprite.y) + "]";
    text += ", \"imageId\": " + std::to_string(imageId);
    text += ", \"opacity\": " + decimal(opacity);
    text += ", \"rotation\": " + decimal(0);
    text += ", \"scale\": " + decimal(sprite.scale);
    text += ", \"timeInMS\": " + std::to_string(sprite.firstMs + index * kFrameStepMs);
    text += std::string(", \"visibility\": ") + (visible ? "true" : "false") + "}";
    return text;
}

std::string makeDocument() {
    std::string text = "{\n";
    text += "  \"version\": \"1.0\",\n";
    text += "  \"platform\": \"android-portrait\",\n";
    text += "  \"sprites\": [\n";
    int animationId = 1;
    for (size_t s = 0; s < kSprites.size(); ++s) {
        const SpriteSpec& sprite = kSprites[s];
        text += "    {\n";
        text += "      \"spriteId\": " + std::to_string(sprite.spriteId) + ",\n";
        text += "      \"repeat\": true,\n";
        text += "      \"maxWidth\": " + decimal(sprite.maxWidth) + ",\n";
        text += "      \"maxHeight\": " + decimal(sprite.maxHeight) + ",\n";
        text += "      \"imageList\": [\n";
        for (size_t i = 0; i < sprite.paths.size(); ++i) {
            text += "        {\"imageId\": " + std::to_string(i + 1) + ", \"path\": \"" +
                    sprite.paths[i] + "\"}" + (i + 1 < sprite.paths.size() ? ",\n" : "\n");
        }
        text += "      ],\n";
        text += "      \"animation\": [\n";
        const int count = (sprite.lastMs - sprite.firstMs) / kFrameStepMs + 1;
        for (int i = 0; i < count; ++i) {
            text += "        " + keyframe(sprite, i, count, animationId++) +
                    (i + 1 < count ? ",\n" : "\n");
        }
        text += "      ]\n";
        text += s + 1 < kSprites.size() ? "    },\n" : "    }\n";
    }
    text += "  ]\n";
    text += "}\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: karvex-gen-sprites <output directory>\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/zorbel.json";
    const std::string document = makeDocument();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "karvex-gen-sprites: cannot create %s\n", path.c_str());
        return 1;
    }
    const bool written = std::fwrite(document.data(), 1, document.size(), file) == document.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "karvex-gen-sprites: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %lu bytes\n", path.c_str(), static_cast<unsigned long>(document.size()));
    return 0;
}
