/*
 * Computes on the CPU, in double precision, what the packed program should produce, and builds the
 * inputs for such comparisons. packedReference feeds every byte of a padded frame through
 * Procedure::L, which goes from YUV to RGB, applies vignette, grain, lookup and overlay as the
 * state asks, and returns to YUV. It does so at both ends of the dither range to obtain bounds.
 * packedInput and isVisible describe the same texture layout, the one building it from a caller's
 * frame and the other telling picture bytes from padding. The make functions are deterministic, so
 * runs can be repeated.
 */
#include "PackedReference.h"

#include "YuvReference.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace karvex::test {
namespace {

struct V2 {
    double x, y;
};
struct V3 {
    double r, g, b;
};

// Built on floor, as in GLSL, so negative values also land in [0, 1): -0.25 gives 0.75. The
// grain's hash can be negative and relies on this.
double fract(double v) {
    return v - std::floor(v);
}
// The weight is not clamped, so a t outside 0 to 1 extrapolates.
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}
double clamp(double v, double lo, double hi) {
    return std::min(hi, std::max(lo, v));
}

// Bilinear sampling with GL's texel centres; wrap repeats, otherwise clamps to the edge.
void sample(const RgbaImage& image, double u, double v, bool repeat, double out[4]) {
    // Texel i has its centre at i + 0.5. With width 4, u = 0.5 gives x = 1.5, an even blend of
    // texels 1 and 2, while u = 0 gives x = -0.5 and so reaches for texel -1.
    const double x = u * image.width - 0.5;
    const double y = v * image.height - 0.5;
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    auto texel = [&](double tx, double ty, int c) {
        int ix = static_cast<int>(tx);
        int iy = static_cast<int>(ty);
        if (repeat) {
            // The remainder of a negative number is negative in C++, hence the second step: -1 in
            // a width of 4 becomes -1, then 3, the last texel.
            ix = ((ix % image.width) + image.width) % image.width;
            iy = ((iy % image.height) + image.height) % image.height;
        } else {
            ix = std::clamp(ix, 0, image.width - 1);
            iy = std::clamp(iy, 0, image.height - 1);
        }
        return image.pixels[(static_cast<size_t>(iy) * image.width + ix) * 4 + c] / 255.0;
    };
    for (int c = 0; c < 4; ++c) {
        out[c] = mix(mix(texel(x0, y0, c), texel(x0 + 1, y0, c), fx),
                     mix(texel(x0, y0 + 1, c), texel(x0 + 1, y0 + 1, c), fx), fy);
    }
}

// The weights add up to 1, so white has luminance 1 and the masks built from it stay within range.
double lum(const V3& c) {
    return c.r * 0.298839 + c.g * 0.586811 + c.b * 0.11435;
}

// Turns a point of the unit square about its centre. Codes 0 and 2 are opposite quarter turns,
// which undo each other, and 1 is a half turn; 3 and anything else leave the point alone. Code 0
// takes (0.25, 0) to (1, 0.25).
V2 rot(V2 l, int rotation) {
    switch (rotation) {
    case 0:
        return {1 - l.y, l.x};
    case 1:
        return {1 - l.x, 1 - l.y};
    case 2:
        return {l.y, 1 - l.x};
    default:
        return l;
    }
}

// Maps each half of a folded row to the full picture width: 0.25 and 0.75 both become 0.5.
double unfoldX(double x) {
    return x < 0.5 ? x / 0.5 : (x - 0.5) / 0.5;
}

double length(V2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The procedure for one sample, with the uniforms and textures it reads. It keeps references, so
// the state and textures must outlive it. sizeX is the row length in texels of four bytes.
struct Procedure {
    const KvRenderState& s;
    const PackedTextures& t;
    double sizeX;
    bool nv12;
    // The vignette's dither hash, taken as a constant in [0, 1].
    double dither;

    // Darkens a colour by its distance from the centre of the crop, through a soft-light blend
    // followed by a plain scale. Both are neutral where weight is 1.
    V3 vignette(V3 rgb, V2 loc) const {
        V2 v{loc.x * 2 - 1, loc.y * 2 - 1};
        V2 realSize{s.textureSize[0], s.textureSize[1]};
        if (s.isAdjustHeight == 1) {
            v = {unfoldX(loc.x) * 2 - 1, loc.y * 2 - 1};
            // The state holds the folded size, so the picture is half as wide and twice as high.
            // The aspect ratio below would be wrong without this.
            realSize = {s.textureSize[0] / 2, s.textureSize[1] * 2};
        }
        const double in[4] = {v.x * 0.5, v.y * 0.5, 0.5, 0.5};
        double comp[4];
        for (int j = 0; j < 4; ++j) {
            comp[j] = 0.5;
            for (int i = 0; i < 4; ++i) {
                // Component j uses the four matrix elements from 4 * j. The halves in `in` and the
                // starting 0.5 bring -1..1 back to 0..1, so an identity matrix returns the
                // location itself.
                comp[j] += in[i] * s.rotationMatrix[4 * j + i];
            }
        }
        const double cx = s.crop[0], cy = s.crop[1], cz = s.crop[2], cw = s.crop[3];
        // The crop's y is measured from the opposite edge: with y 0.1 and height 0.6 the crop
        // covers 0.3 to 0.9 here. Its width and height must not be 0.
        const V2 cropXY{(comp[0] - cx) / cz, (comp[1] - (1 - cw - cy)) / cw};
        const double feather = s.vignette_feather;
        const double roundness = s.vignette_roundness;
        // The cap keeps the divisor blur - 1 away from 0: without feather it is -0.01, a hard but
        // finite edge.
        const double blur = std::min(1 - feather, 0.99);
        const double opacity = -s.vignette_amount;
        // A larger size means a smaller scale, so the darkening starts farther out: size 0 gives
        // 10, 0.5 gives 6 and 1 gives 2.
        const double scaleSize = mix(10, 2, s.vignette_size);
        const V2 cropSize{realSize.x * cz, realSize.y * cw};
        // At roundness 1 the longer side of the crop is stretched by the aspect ratio, which makes
        // the shape circular: a 96 x 64 crop gets 1.5 and 1. At roundness 0 both weights are 1.
        const V2 sizeWeight{mix(1, std::max(1.0, cropSize.x / cropSize.y), roundness),
                            mix(1, std::max(1.0, cropSize.y / cropSize.x), roundness)};
        const double mask = 1 - std::pow(lum(rgb), 2.72) * s.vignette_highlights;
        V2 dist{(cropXY.x - 0.5) * (1 - feather / 2), (cropXY.y - 0.5) * (1 - feather / 2)};
        const double on = roundness >= 0 ? 1 : 0;
        dist = {dist.x + dist.x * (sizeWeight.x - 1) * on,
                dist.y + dist.y * (sizeWeight.y - 1) * on};
        // The exponent of the distance norm: 2, an ellipse, for roundness 0 and above, rising to
        // 20, nearly a rectangle, at -1.
        const double p = 1 / mix(0.5, 0.05, std::max(0.0, -roundness));
        const double d =
            std::pow(std::pow(std::abs(dist.x), p) + std::pow(std::abs(dist.y), p), 1 / p);
        const double scaledDither = 1 + dither / 100 * feather;
        // A smoothstep that falls from 1 at blur to 0 at 1. With feather 0.5, blur is 0.5, and a
        // scaled distance of 0.75 gives q = 0.5 and weight 0.5.
        const double q = clamp((d * scaleSize * scaledDither - 1) / (blur - 1), 0, 1);
        const double weight = q * q * (3 - 2 * q);
        // Weight 1 or opacity 0 gives b = 0.5, for which soft returns its argument unchanged.
        const double b = mix(0.5, weight / 2, opacity);
        auto soft = [&](double c) {
            return b < 0.5 ? 2 * c * b + c * c * (1 - 2 * b)
                           : std::sqrt(c) * (2 * b - 1) + 2 * c * (1 - b);
        };
        const double scale = mix(1, weight, opacity * mask);
        return {soft(rgb.r) * scale, soft(rgb.g) * scale, soft(rgb.b) * scale};
    }

    // The grain coordinate of a location, in texels of the grain's level 0.
    V2 grainTexel(V2 loc) const {
        // The division by the grain's size in the sampling coordinate cancels against its texel
        // count, so only textureSize remains. The jitter is left out.
        const V2 turned = rot(loc, s.globalScreenRotation);
        return {turned.x * s.textureSize[0], turned.y * s.textureSize[1]};
    }

    // The level of detail GL derives for a row kind: the longer of the texel steps between the
    // grain coordinates of neighbouring texels (the coordinates are linear in the texel).
    double grainLevel(bool lumaRows) const {
        const V2 at{0.5, 0.5};
        const V2 origin = grainTexel(at);
        const V2 right = grainTexel({at.x + 1 / sizeX, at.y});
        // Chroma rows lie two picture rows apart, matching the locY that packedReference gives
        // them, so their step is twice as long.
        const V2 up = grainTexel({at.x, at.y + (lumaRows ? 1.0 : 2.0) / s.offset});
        const double scale = std::max(length({right.x - origin.x, right.y - origin.y}),
                                      length({up.x - origin.x, up.y - origin.y}));
        // A step of 4 grain texels gives level 2. Steps below one texel would give a negative
        // level, and level 0 is used for them.
        return std::max(0.0, std::log2(scale));
    }

    // Needs at least one grain level. Beyond the last one both indices stop there, so the blend
    // returns that level whatever the fraction: with two levels, level 1.5 reads level 1 twice.
    void sampleGrain(double level, double u, double v, double out[4]) const {
        const int last = static_cast<int>(t.grain.size()) - 1;
        const int lower = std::min(static_cast<int>(std::floor(level)), last);
        const int upper = std::min(lower + 1, last);
        double a[4], b[4];
        sample(t.grain[lower], u, v, true, a);
        sample(t.grain[upper], u, v, true, b);
        for (int c = 0; c < 4; ++c) {
            out[c] = mix(a[c], b[c], level - std::floor(level));
        }
    }

    // Expects a location that L has already turned by the screen rotation, and a level from
    // grainLevel.
    V3 grain(V3 rgb, V2 loc, double level) const {
        V2 gc{loc.x * s.textureSize[0] / s.grainTextureSize[0],
              loc.y * s.textureSize[1] / s.grainTextureSize[1]};
        const double h = std::sin(gc.x * 12.9898 + gc.y * 78.233) * 43758.5453;
        // Shifts each axis by at most a third of a grain texel. Both shifts come from the one h,
        // taken before the coordinate moves.
        gc = {gc.x + (fract(1.3453 * h) * 2 - 1) / s.grainTextureSize[0] / 3,
              gc.y + (fract(1.3647 * h) * 2 - 1) / s.grainTextureSize[1] / 3};
        double g[4];
        sampleGrain(level, gc.x, gc.y, g);
        // Channels 0 and 2 are the two ends of the size mix for one roughness, 1 and 3 those for
        // the other; the next mix picks between the pairs.
        const double pairX = mix(g[0], g[2], s.grain_size);
        const double pairY = mix(g[1], g[3], s.grain_size);
        double value = mix(pairX, pairY, s.grain_roughness);
        const double l = lum(rgb);
        const double highlightsMask = 1 - l * s.grain_highlights;
        const double shadowsMask = 1 - std::pow(1 - l, 4);
        // 0.5 is neutral, so the masks fade the grain by pulling towards it. Black gets none, as
        // shadowsMask is 0 there, and at luminance 0.5 that mask is already 0.9375.
        value = mix(0.5, value, s.grain_amount * highlightsMask * shadowsMask);
        auto blend = [&](double c) {
            // Both branches add 2 * value - 1 and differ in the side they clamp: 0.5 with value
            // 0.6 becomes 0.7, with 0.4 it becomes 0.3.
            return value < 0.5 ? std::max(c + 2 * value - 1, 0.0)
                               : std::min(c + 2 * (value - 0.5), 1.0);
        };
        return {blend(rgb.r), blend(rgb.g), blend(rgb.b)};
    }

    // The table is a row of n slices: green picks the slice, red the column within it and blue the
    // row.
    V3 lookup(V3 c) const {
        const double n = s.lut_size;
        const double m = n - 1;
        // Lands on texel centres, from 0.5 / n to (n - 0.5) / n for inputs in 0 to 1, so bilinear
        // sampling does not bleed into the neighbouring slice.
        const double x = (c.r * m + 0.5) / n;
        const double y = (c.b * m + 0.5) / n;
        const double z = c.g * m;
        double c1[4], c2[4];
        // Filtering between slices is done by hand: with n = 16, green 0.5 gives z = 7.5, the even
        // mix of slices 7 and 8. For a whole z both reads hit the same slice.
        sample(t.lut, (std::floor(z) + x) / n, y, false, c1);
        sample(t.lut, (std::ceil(z) + x) / n, y, false, c2);
        return {mix(c1[0], c2[0], fract(z)), mix(c1[1], c2[1], fract(z)),
                mix(c1[2], c2[2], fract(z))};
    }

    // Returns (Y, first chroma, second chroma) in memory order.
    V3 L(double Y, double c1, double c2, double k, double coordX, double locY, bool lumaRow) const {
        // Moves from the texel's coordinate to byte k of its four: with 24 texels per row, k = 3
        // adds 3/96.
        V2 loc{coordX + k / (4 * sizeX), locY};
        if (s.needCrop != 0) {
            const double lox = s.crop[0], loy = 1 - (s.crop[1] + s.crop[3]);
            // The upper limits are pulled in by half a byte and half a row, so that a location
            // right on the far edge counts as outside. Samples outside the crop return their input
            // untouched.
            const double hix = s.crop[0] + s.crop[2] - 0.5 / (4 * sizeX);
            const double hiy = 1 - s.crop[1] - 0.5 / s.offset;
            if (!(lox <= loc.x && loc.x < hix && loy <= loc.y && loc.y < hiy)) {
                return {Y, c1, c2};
            }
        }
        // The conversion wants U before V. NV12 stores them that way round, the other types the
        // opposite, and the return statement swaps them back.
        const double yuvIn[3] = {Y, nv12 ? c1 : c2, nv12 ? c2 : c1};
        double rgbOut[3];
        yuvToRgb(yuvIn, rgbOut);
        V3 rgb{rgbOut[0], rgbOut[1], rgbOut[2]};
        // Kept from before the vignette and grain: the intensity blends towards this colour, so
        // intensity 0 removes those two passes along with the look.
        const V3 base = rgb;
        if (s.vignette_amount != 0) {
            rgb = vignette(rgb, loc);
        }
        if (s.grain_amount != 0) {
            loc = rot(loc, s.globalScreenRotation);
            rgb = grain(rgb, loc, grainLevel(lumaRow));
        }
        const V3 looked = lookup(rgb);
        const double i = s.lookup_intensity;
        rgb = {mix(base.r, looked.r, i), mix(base.g, looked.g, i), mix(base.b, looked.b, i)};
        if (s.overlay_amount != 0) {
            if (s.isAdjustHeight == 1) {
                loc.x = unfoldX(loc.x);
            }
            const V2 oc = rot({(loc.x - s.crop[0]) / s.crop[2],
                               (loc.y - (1 - s.crop[3] - s.crop[1])) / s.crop[3]},
                              s.globalScreenRotation);
            double o[4];
            sample(t.overlay, oc.x, oc.y, false, o);
            // A screen blend: black in the overlay changes nothing, and 0.5 with 0.2 gives 0.6.
            // The overlay's alpha is not used. As this follows the intensity mix, the intensity
            // does not weaken the overlay.
            rgb = {1 - (1 - rgb.r) * (1 - o[0]), 1 - (1 - rgb.g) * (1 - o[1]),
                   1 - (1 - rgb.b) * (1 - o[2])};
        }
        const double rgbIn[3] = {rgb.r, rgb.g, rgb.b};
        double yuv[3];
        rgbToYuv(rgbIn, yuv);
        return nv12 ? V3{yuv[0], yuv[1], yuv[2]} : V3{yuv[0], yuv[2], yuv[1]};
    }
};

} // namespace

// Red runs fastest, then green, then blue, which read as an image n * n wide and n high is the
// slice layout that lookup samples. n must be at least 2, because the steps divide by n - 1.
std::vector<uint8_t> makeLook(int n) {
    std::vector<uint8_t> table(static_cast<size_t>(n) * n * n * 4);
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                const double R = r / (n - 1.0), G = g / (n - 1.0), B = b / (n - 1.0);
                uint8_t* entry = &table[((static_cast<size_t>(b) * n + g) * n + r) * 4];
                entry[0] = toByte(std::pow(R, 0.8) * 0.9 + 0.1 * G);
                entry[1] = toByte(G * 0.85 + 0.1 * B + 0.05);
                entry[2] = toByte(std::pow(B, 1.2) * 0.8 + 0.15 * R);
                entry[3] = 255;
            }
        }
    }
    return table;
}

int PackedBounds::distance(size_t i, int value) const {
    // With bounds 100 to 104, value 107 gives 3, 98 gives 2 and 102 gives 0.
    return std::max({0, lo[i] - value, value - hi[i]});
}

PackedBounds packedReference(const std::vector<uint8_t>& frame, int paddedStride, int scanline,
                             INPUT_YUV_TYPE type, const KvRenderState& state,
                             const PackedTextures& textures) {
    const int texelsWide = paddedStride / 4;
    // Rounds down for an odd scanline: 63 gives 94 rows, so 31 chroma rows serve 63 Y rows.
    const int rows = scanline * 3 / 2;
    auto byte = [&](int row, int column) {
        return frame[static_cast<size_t>(row) * paddedStride + column] / 255.0;
    };
    auto run = [&](double dither) {
        const Procedure procedure{state, textures, static_cast<double>(texelsWide), type == NV12,
                                  dither};
        std::vector<uint8_t> out(frame.size());
        for (int row = 0; row < rows; ++row) {
            for (int x = 0; x < texelsWide; ++x) {
                const double coordX = (x + 0.5) / texelsWide;
                double result[4];
                if (row < scanline) {
                    // An odd scanline's last Y row reads past the last chroma row, which the
                    // texture's edge clamping repeats.
                    const int chromaRow = std::min(scanline + row / 2, rows - 1);
                    const double locY = static_cast<double>(row) / scanline;
                    for (int k = 0; k < 4; ++k) {
                        // Two neighbouring Y bytes share one chroma pair: bytes 0 and 1 use the
                        // pair at 0, bytes 2 and 3 the pair at 2.
                        const int pair = k < 2 ? 0 : 2;
                        result[k] = procedure
                                        .L(byte(row, 4 * x + k), byte(chromaRow, 4 * x + pair),
                                           byte(chromaRow, 4 * x + pair + 1), k, coordX, locY, true)
                                        .r;
                    }
                } else {
                    const int j = row - scanline;
                    // Gives a chroma row the location of the upper of its two Y rows, 2 * j.
                    const double locY = j * 2.0 / scanline;
                    for (int half = 0; half < 2; ++half) {
                        const int c = 4 * x + 2 * half;
                        // A chroma pair has no Y of its own, so the passes work on the mean of the
                        // 2 x 2 Y bytes it covers.
                        const double y = (byte(2 * j, c) + byte(2 * j, c + 1) + byte(2 * j + 1, c) +
                                          byte(2 * j + 1, c + 1)) /
                                         4;
                        const V3 v = procedure.L(y, byte(row, c), byte(row, c + 1), 2 * half,
                                                 coordX, locY, false);
                        result[2 * half] = v.g;
                        result[2 * half + 1] = v.b;
                    }
                }
                for (int k = 0; k < 4; ++k) {
                    out[static_cast<size_t>(row) * paddedStride + 4 * x + k] = toByte(result[k]);
                }
            }
        }
        return out;
    };
    PackedBounds bounds{run(0), {}};
    // Without a vignette the dither is never read, so a second run would give the same bytes.
    bounds.hi = state.vignette_amount != 0 ? run(1) : bounds.lo;
    for (size_t i = 0; i < bounds.lo.size(); ++i) {
        if (bounds.lo[i] > bounds.hi[i]) {
            // A larger dither may lower a byte or raise it, so the two runs are put in order byte
            // by byte.
            std::swap(bounds.lo[i], bounds.hi[i]);
        }
    }
    return bounds;
}

// The caller must leave room: rowBytes no smaller than the width or the chroma bytes copied per
// row, and chromaRow no smaller than the padded Y rows, or the planes would overlap.
std::vector<uint8_t> packedInput(const std::vector<uint8_t>& frame, const FrameShape& shape,
                                 int rowBytes, int chromaRow, int rowBlock) {
    const int h = shape.height;
    // Rounds up to whole blocks: height 61 with a block of 4 gives 64 rows, the last three
    // repeating row 60.
    const int lumaRows = (h + rowBlock - 1) / rowBlock * rowBlock;
    const int chromaRows = lumaRows / 2;
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * (chromaRow + chromaRows), 0);
    for (int r = 0; r < lumaRows; ++r) {
        std::copy_n(&frame[static_cast<size_t>(std::min(r, h - 1)) * shape.stride], shape.width,
                    &out[static_cast<size_t>(r) * rowBytes]);
    }
    const size_t chroma = static_cast<size_t>(shape.stride) * shape.scanline;
    const int visiblePairs = (shape.width + 1) / 2;
    if (shape.type != YV12) {
        const int carried = (h + 1) / 2;
        // An odd width rounds up to a whole pair, which may exceed a tight stride: width and
        // stride 95 give 96, cut to 95 so that the copy stays in its row.
        const int bytes = std::min(2 * visiblePairs, shape.stride);
        for (int j = 0; j < chromaRows; ++j) {
            std::copy_n(
                &frame[chroma + static_cast<size_t>(std::min(j, carried - 1)) * shape.stride],
                bytes, &out[static_cast<size_t>(chromaRow + j) * rowBytes]);
        }
        return out;
    }
    // Each YV12 chroma plane takes h / 4 rows of the full stride, and each of those holds two
    // half-width chroma rows. Height 62 gives 15 such rows and so 30 chroma rows.
    const int carried = 2 * (h / 4);
    const int columns = shape.width / 2;
    const size_t uPlane = static_cast<size_t>(h / 4) * shape.stride;
    for (int j = 0; j < chromaRows; ++j) {
        const int source = std::min(j, carried - 1);
        uint8_t* row = &out[static_cast<size_t>(chromaRow + j) * rowBytes];
        for (int i = 0; i < visiblePairs; ++i) {
            // Heights below 4 or a width of 1 leave no chroma to read. This check also keeps the
            // source row, -1 in the first case, from being used as an index.
            if (carried == 0 || columns == 0) {
                row[2 * i] = row[2 * i + 1] = 128;
                continue;
            }
            // Source row 5 lies in stride row 2, in its second half, which starts at `columns`. An
            // odd width repeats the last column for its extra pair.
            const size_t at = chroma + static_cast<size_t>(source / 2) * shape.stride +
                              (source % 2) * columns + std::min(i, columns - 1);
            row[2 * i] = frame[at];
            row[2 * i + 1] = frame[at + uPlane];
        }
    }
    return out;
}

// Takes rows of the unfolded texture, not of the caller's frame; rows from chromaRow on are
// chroma. The limits mirror what packedInput carries over without repeating: height 62 has 30
// visible chroma rows as YV12 and 31 otherwise.
bool isVisible(const FrameShape& shape, int row, int column, int chromaRow) {
    if (row < chromaRow) {
        return row < shape.height && column < shape.width;
    }
    const int j = row - chromaRow;
    if (shape.type == YV12) {
        return j < 2 * (shape.height / 4) && column < 2 * (shape.width / 2);
    }
    return j < (shape.height + 1) / 2 &&
           column < std::min(2 * ((shape.width + 1) / 2), shape.stride);
}

// The photo repeated down to the requested height.
RgbPicture tiledPicture(const RgbPicture& photo, int width, int height) {
    RgbPicture picture{width, height,
                       std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        // Copies the left part of each photo row, so the photo must be at least `width` pixels
        // wide; height is free, as rows wrap around.
        std::copy_n(photo.at(0, y % photo.height), width * 3, &picture.pixels[y * width * 3]);
    }
    return picture;
}

// A gradient overlay: warm towards the right, brighter towards the bottom.
std::vector<uint8_t> makeGrainImage(unsigned int seed) {
    constexpr size_t kGrainImageEdge = 1024;
    std::vector<uint8_t> bytes(kGrainImageEdge * kGrainImageEdge * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Keeps bits 24 to 31 of the product, which are the same whether size_t has 32 or 64 bits.
        // With the default seed, bytes 0, 1 and 2 are 0, 158 and 60.
        bytes[i] = static_cast<uint8_t>((i * seed) >> 24);
    }
    return bytes;
}

std::vector<uint8_t> makeOverlay(int width, int height) {
    std::vector<uint8_t> overlay(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &overlay[(static_cast<size_t>(y) * width + x) * 4];
            // Both sides must be at least 2 for these divisions. The channels peak at 90, 60 and
            // 40 in the far corner, low enough for the screen blend to leave the picture visible
            // beneath.
            p[0] = static_cast<uint8_t>(x * 90 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 60 / (height - 1));
            p[2] = static_cast<uint8_t>((x + y) * 40 / (width + height - 2));
            p[3] = 255;
        }
    }
    return overlay;
}

} // namespace karvex::test
