// Writes the nine sprite images of the Zorbel effect that the engine embeds, as zlib streams of
// raw RGBA rows (straight alpha, fully transparent outside the drawn light):
//   zor00001 .. zor00005  574 x 192  five frames of a horizontal light streak that flares up
//                                    and dies down, with small sparkles drifting outwards
//   zorbel_01             130 x 130  a four-ray sparkle, warm gold
//   zorbel_02             130 x 130  a six-ray flare with a faint ring and an off-centre ghost,
//                                    cool blue
//   zorbel_07             117 x 117  a soft bokeh disc with a brighter rim, rose
//   zorbel_08             117 x 117  an eight-ray starburst, pale violet
// The light is meant for a screen blend over a photo: colours run from the tint to white
// where the light is strongest, and alpha carries its strength.
// Usage: karvex-gen-sprite-images <output directory>
//
// Only integer arithmetic decides a byte, so every compiler and platform writes the same
// files; the build checks the committed resources against a fresh run.

#include "CompressedFile.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kTool[] = "karvex-gen-sprite-images";

constexpr int kChannels = 4;
// Intensities are 16.16 fixed point; positions are in sixteenths of a pixel.
constexpr int64_t kOne = 1 << 16;
constexpr int64_t kSub = 16;

constexpr int64_t px(int64_t pixels) {
    return pixels * kSub;
}

// Tenths of a pixel, for widths below one pixel step.
constexpr int64_t tenths(int64_t value) {
    return value * kSub / 10;
}

int64_t isqrt(int64_t value) {
    if (value <= 0) {
        return 0;
    }
    int64_t root = 0;
    int64_t bit = int64_t(1) << 62;
    while (bit > value) {
        bit >>= 2;
    }
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

int64_t absolute(int64_t value) {
    return value < 0 ? -value : value;
}

// A bell of half width `width` over the squared distance `distance2`: 1 at the centre, 1/2 at
// `width`, falling off with the square of the distance.
int64_t bell(int64_t distance2, int64_t width) {
    const int64_t w2 = width * width;
    return kOne * w2 / (w2 + distance2);
}

// A round glow that falls off with the fourth power of the distance beyond `width`.
int64_t glow(int64_t distance2, int64_t width) {
    const int64_t b = bell(distance2, width);
    return b * b / kOne;
}

// A thin ray through the centre along the unit direction (ux, uy) (16.16): `length` long on
// each side, thinning out quadratically to its tips.
int64_t ray(int64_t dx, int64_t dy, int64_t ux, int64_t uy, int64_t length, int64_t width) {
    const int64_t along = absolute((dx * ux + dy * uy) / kOne);
    if (along >= length) {
        return 0;
    }
    const int64_t across = (dy * ux - dx * uy) / kOne;
    const int64_t t = kOne - along * kOne / length;
    return bell(across * across, width) * (t * t / kOne) / kOne;
}

// A ring of radius `radius` and half width `width`.
int64_t ring(int64_t distance2, int64_t radius, int64_t width) {
    const int64_t off = isqrt(distance2) - radius;
    return bell(off * off, width);
}

// A disc of radius `radius` with an edge that softens over `soft`.
int64_t disc(int64_t distance2, int64_t radius, int64_t soft) {
    const int64_t r = isqrt(distance2);
    if (r >= radius) {
        return 0;
    }
    if (r <= radius - soft) {
        return kOne;
    }
    const int64_t t = (radius - r) * kOne / soft;
    return t * t / kOne * (3 * kOne - 2 * t) / kOne; // smoothstep
}

// 1 at the centre, falling to 0 at `radius` and beyond: keeps the borders transparent.
int64_t window(int64_t distance2, int64_t radius) {
    const int64_t r2 = radius * radius;
    if (distance2 >= r2) {
        return 0;
    }
    const int64_t t = kOne - distance2 * kOne / r2;
    return t * t / kOne;
}

// Unit directions, 16.16.
constexpr int64_t kCos30 = 56756;
constexpr int64_t kSin45 = 46341;
constexpr int64_t kHalf = kOne / 2;

struct Tint {
    int64_t red;
    int64_t green;
    int64_t blue;
};

struct Image {
    std::string name;
    int width;
    int height;
    std::vector<unsigned char> rgba;
};

// Light of strength `light` (16.16, may exceed 1) at a pixel: alpha is the strength, the
// colour runs from the inner to the outer tint with `outward` (16.16) and on to white as the
// light grows.
void putLight(unsigned char* pixel, int64_t light, int64_t outward, const Tint& inner,
              const Tint& outer) {
    const int64_t alpha = light < kOne ? light : kOne;
    const int64_t alpha8 = (alpha * 255 + kHalf) / kOne;
    if (alpha8 <= 0) {
        return; // stays all zero
    }
    int64_t white = light * light / kOne;
    white = white < kOne ? white : kOne;
    const int64_t from[3] = {inner.red, inner.green, inner.blue};
    const int64_t to[3] = {outer.red, outer.green, outer.blue};
    for (int c = 0; c < 3; ++c) {
        const int64_t tint = from[c] + (to[c] - from[c]) * outward / kOne;
        pixel[c] = static_cast<unsigned char>(tint + ((255 - tint) * white + kHalf) / kOne);
    }
    pixel[3] = static_cast<unsigned char>(alpha8);
}

template <typename LightFn>
Image draw(const char* name, int width, int height, const Tint& inner, const Tint& outer,
           LightFn light) {
    const int64_t halfWidth = px(width) / 2;
    Image image{name, width, height,
                std::vector<unsigned char>(static_cast<size_t>(width) * height * kChannels)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The pixel centre relative to the image centre.
            const int64_t dx = (2 * x + 1 - width) * kSub / 2;
            const int64_t dy = (2 * y + 1 - height) * kSub / 2;
            int64_t outward = isqrt(dx * dx + dy * dy) * kOne / halfWidth;
            outward = outward < kOne ? outward : kOne;
            putLight(&image.rgba[(static_cast<size_t>(y) * width + x) * kChannels], light(dx, dy),
                     outward, inner, outer);
        }
    }
    return image;
}

// A small four-ray sparkle centred at (cx, cy).
int64_t sparkle(int64_t dx, int64_t dy, int64_t cx, int64_t cy, int64_t size, int64_t strength) {
    const int64_t x = dx - cx;
    const int64_t y = dy - cy;
    const int64_t d2 = x * x + y * y;
    const int64_t value = glow(d2, size / 6) + ray(x, y, kOne, 0, size, tenths(8)) +
                          ray(x, y, 0, kOne, size * 2 / 3, tenths(8));
    return value * strength / kOne;
}

Image makeSparkle() {
    return draw("zorbel_01", 130, 130, {255, 230, 170}, {255, 90, 40}, [](int64_t dx, int64_t dy) {
        const int64_t d2 = dx * dx + dy * dy;
        const int64_t light = glow(d2, px(5)) * 3 / 2 + glow(d2, px(16)) * 2 / 5 +
                              glow(d2, px(48)) / 3 + ray(dx, dy, kOne, 0, px(62), tenths(18)) +
                              ray(dx, dy, 0, kOne, px(62), tenths(18)) +
                              ray(dx, dy, kSin45, kSin45, px(30), tenths(10)) / 2 +
                              ray(dx, dy, kSin45, -kSin45, px(30), tenths(10)) / 2;
        return light * window(d2, px(64)) / kOne;
    });
}

Image makeFlare() {
    return draw("zorbel_02", 130, 130, {170, 220, 255}, {90, 110, 255}, [](int64_t dx, int64_t dy) {
        const int64_t d2 = dx * dx + dy * dy;
        int64_t light = glow(d2, px(4)) * 2 + glow(d2, px(12)) / 3 + glow(d2, px(48)) / 4 +
                        ring(d2, px(40), tenths(25)) / 5 + ring(d2, px(47), tenths(12)) / 8;
        const int64_t rays[3][2] = {{kOne, 0}, {kHalf, kCos30}, {kHalf, -kCos30}};
        for (const auto& u : rays) {
            light += ray(dx, dy, u[0], u[1], px(58), tenths(14));
        }
        // The ghost of a lens flare, off the centre, so the picture has no symmetry.
        const int64_t gx = dx - px(26);
        const int64_t gy = dy + px(19);
        light += disc(gx * gx + gy * gy, px(11), px(5)) / 3;
        return light * window(d2, px(64)) / kOne;
    });
}

Image makeBokeh() {
    return draw("zorbel_07", 117, 117, {255, 200, 230}, {210, 60, 160}, [](int64_t dx, int64_t dy) {
        const int64_t d2 = dx * dx + dy * dy;
        const int64_t light = disc(d2, px(44), px(9)) * 2 / 5 + ring(d2, px(38), px(3)) / 3 +
                              glow(d2, px(10)) / 2 + glow(d2, px(26)) / 6 + glow(d2, px(46)) / 6;
        return light * window(d2, px(58)) / kOne;
    });
}

Image makeStarburst() {
    return draw("zorbel_08", 117, 117, {235, 220, 255}, {120, 80, 255}, [](int64_t dx, int64_t dy) {
        const int64_t d2 = dx * dx + dy * dy;
        int64_t light = glow(d2, px(4)) * 2 + glow(d2, px(14)) / 3 + glow(d2, px(46)) / 3;
        light +=
            ray(dx, dy, kOne, 0, px(56), tenths(15)) + ray(dx, dy, 0, kOne, px(56), tenths(15));
        light += (ray(dx, dy, kSin45, kSin45, px(40), tenths(12)) +
                  ray(dx, dy, kSin45, -kSin45, px(40), tenths(12))) *
                 3 / 4;
        return light * window(d2, px(58)) / kOne;
    });
}

// One frame of the streak: its half length and strength, and the sparkles that drift along it.
struct StreakFrame {
    int64_t halfLength;
    int64_t strength;
    int64_t sparkleOffset;
    int64_t sparkleSize;
};

constexpr int kStripWidth = 574;
// The streak keeps one tint along its whole length.
constexpr Tint kStreakTint = {140, 215, 255};
constexpr int kStripHeight = 192;

const StreakFrame kStreakFrames[5] = {
    {px(270), kOne, px(60), px(18)},
    {px(265), kOne * 19 / 20, px(95), px(18)},
    {px(230), kOne * 4 / 5, px(130), px(16)},
    {px(215), kOne * 18 / 25, px(165), px(16)},
    {px(190), kOne * 31 / 50, px(200), px(15)},
};

Image makeStreak(int frame) {
    const StreakFrame& f = kStreakFrames[frame];
    const std::string name = "zor0000" + std::to_string(frame + 1);
    return draw(name.c_str(), kStripWidth, kStripHeight, kStreakTint, kStreakTint,
                [&f](int64_t dx, int64_t dy) {
                    const int64_t d2 = dx * dx + dy * dy;
                    // The halo is flattened three to one along the streak.
                    const int64_t flat2 = dx * dx / 9 + dy * dy;
                    int64_t light = glow(d2, px(5)) * 2 + glow(flat2, px(14)) / 2 +
                                    ray(dx, dy, kOne, 0, f.halfLength, tenths(15)) +
                                    ray(dx, dy, kOne, 0, f.halfLength * 3 / 4, px(9)) / 4;
                    light = light * f.strength / kOne;
                    light += sparkle(dx, dy, f.sparkleOffset, -px(4), f.sparkleSize, kOne / 2) +
                             sparkle(dx, dy, -f.sparkleOffset * 4 / 5, px(5), f.sparkleSize,
                                     kOne * 2 / 5);
                    // Transparent borders: the light fades out towards every edge.
                    const int64_t wx = window(dx * dx, px(kStripWidth / 2 - 2));
                    const int64_t wy = window(dy * dy, px(kStripHeight / 2 - 2));
                    return light * (wx * wy / kOne) / kOne;
                });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: karvex-gen-sprite-images <output directory>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    std::vector<Image> images;
    for (int frame = 0; frame < 5; ++frame) {
        images.push_back(makeStreak(frame));
    }
    images.push_back(makeSparkle());
    images.push_back(makeFlare());
    images.push_back(makeBokeh());
    images.push_back(makeStarburst());
    for (const Image& image : images) {
        if (!writeCompressed(kTool, dir + image.name + ".rgba.z", image.rgba,
                             Z_DEFAULT_COMPRESSION)) {
            return 1;
        }
    }
    return 0;
}
