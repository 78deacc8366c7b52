#pragma once

#include "GLTestSupport.h"
#include "LogRecorder.h"
#include "YuvReference.h"
#include "effects/OrvaneRenderer.h"
#include "gl/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace karvex::test {

// An RGBA8 image, row 0 first (the bottom texture row once uploaded).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// The photo repeated over width x height.
RgbaImage tiledPhoto(const RgbPicture& photo, int width, int height, uint8_t alpha);

// Channel `channel` of the image sampled with GL's linear filter at texture coordinates
// (u, v), with edge clamping or repetition; values 0..1.
double sampleLinear(const RgbaImage& image, double u, double v, int channel, bool repeat);

// A texture made from an image, deleted with the object.
class ImageTexture {
public:
    explicit ImageTexture(const RgbaImage& image);
    ~ImageTexture();
    ImageTexture(const ImageTexture&) = delete;
    ImageTexture& operator=(const ImageTexture&) = delete;
    Texture const& record() const { return tex; }

private:
    Texture tex;
};

// The effect renderer with its rings in view. load() puts an RGBA image into the frame ring
// exactly as loadToGPU leaves a converted frame, so each pass can be checked on its own
// against the image it read.
class PassHarness : public OrvaneRenderer {
public:
    using OrvaneRenderer::blurRing;
    using OrvaneRenderer::blurRingTextures;
    using OrvaneRenderer::ring;
    using OrvaneRenderer::ringTextures;

    void load(const RgbaImage& image);
    // The ring's current image; the framebuffer is left on the other texture.
    RgbaImage readCurrent();
    unsigned currentId() const { return ring ? ring->current().id : 0; }
};

using PassTest = GLTest;

// The largest difference of one channel between two images of the same size, over every
// pixel.
int worstDifference(const RgbaImage& a, const RgbaImage& b, int channel);

} // namespace karvex::test
