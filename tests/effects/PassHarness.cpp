/*
 * Builds test images, puts them into the renderer's frame ring and reads results back, with a CPU
 * model of GL filtering to compare against. A pass test calls load() first, runs a pass, then
 * takes readCurrent(), which restores the ring position so that further passes can follow.
 */
#include "PassHarness.h"

#include "gl/GLUtils.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace karvex::test {

// The photo must not be empty, since its sizes are divisors here. With a photo 3 wide, column 5
// takes photo column 2.
RgbaImage tiledPhoto(const RgbPicture& photo, int width, int height, uint8_t alpha) {
    RgbaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* from = photo.at(x % photo.width, y % photo.height);
            uint8_t* to = image.at(x, y);
            std::copy_n(from, 3, to);
            to[3] = alpha;
        }
    }
    return image;
}

double sampleLinear(const RgbaImage& image, double u, double v, int channel, bool repeat) {
    // Texel centres lie at half-integers, hence the 0.5. With width 4, u = 0.5 gives s = 1.5:
    // texels 1 and 2 in equal parts.
    const double s = u * image.width - 0.5;
    const double t = v * image.height - 0.5;
    const int x0 = static_cast<int>(std::floor(s));
    const int y0 = static_cast<int>(std::floor(t));
    const double fx = s - x0;
    const double fy = t - y0;
    auto index = [repeat](int i, int size) {
        // C++ remainders keep the sign, so size is added before the second one: -1 of 4 wraps to
        // 3, while clamping gives 0.
        return repeat ? ((i % size) + size) % size : std::clamp(i, 0, size - 1);
    };
    auto at = [&](int x, int y) {
        return image.at(index(x, image.width), index(y, image.height))[channel] / 255.0;
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

ImageTexture::ImageTexture(const RgbaImage& image) {
    GLUtils::createTexture(tex, static_cast<unsigned>(image.width),
                           static_cast<unsigned>(image.height), 4, image.pixels.data(), 4);
}

// Needs the GL context still current.
ImageTexture::~ImageTexture() {
    GLUtils::deleteTexture(tex);
}

void PassHarness::load(const RgbaImage& image) {
    makeOnTheFlyResource();
    setInputYuvDataSize(image.width, image.width, image.height, image.height);
    const std::vector<uint8_t> grey(static_cast<size_t>(image.width) * image.height * 2, 128);
    setInputYuvData(grey.data(), NV21);
    loadToGPU();
    // The converted grey frame is replaced in place; the framebuffer stays on the other
    // texture.
    const Texture& frame = ring->current();
    GLUtils::bind(frame, 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    GLUtils::updateTexture(frame, 4, image.pixels.data(), 4);
}

RgbaImage PassHarness::readCurrent() {
    const Texture frame = ring->current();
    RgbaImage image{static_cast<int>(frame.width), static_cast<int>(frame.height),
                    std::vector<uint8_t>(static_cast<size_t>(frame.width) * frame.height * 4)};
    selectTextureToFBO(frame, false);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    // Two steps on a ring of two textures cancel out: the first reaches the texture to attach, the
    // second makes the image just read current again.
    ++*ring;
    selectTextureToFBO(ring->current(), false);
    ++*ring;
    return image;
}

int worstDifference(const RgbaImage& a, const RgbaImage& b, int channel) {
    int worst = 0;
    // The bound comes from a alone, so b must be at least as large; empty images give 0.
    for (size_t i = static_cast<size_t>(channel); i < a.pixels.size(); i += 4) {
        worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    }
    return worst;
}

} // namespace karvex::test
