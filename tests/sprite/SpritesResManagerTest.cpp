/*
 * Checks the images compiled into the program, first as raw zlib streams and then as the pictures
 * that SpritesResManager inflates from them. A table pairs each path with its bytes and expected
 * dimensions, and the first two tests run through all of it. They pin the compressed form, the
 * exact number of RGBA bytes, and the look of the picture: a bright centre fading to an empty
 * border. The remaining tests cover the lookup by path and the independence of the images
 * returned.
 */
#include "sprite/SpritesResManager.h"

#include "sprite/SpriteTextures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

using sprite::SpritesResManager;

namespace {

// The size counts compressed bytes, whereas width and height describe the inflated picture.
struct Resource {
    const char* path;
    const unsigned char* bytes;
    unsigned int size;
    unsigned int width;
    unsigned int height;
};

// Built on the first call, from within a running test, so it does not depend on the order in which
// static data of different source files is initialised.
const std::vector<Resource>& resources() {
    static const std::vector<Resource> table = {
        {"textures/zor00001.png", textures__zor00001, textures__zor00001_size, 574, 192},
        {"textures/zor00002.png", textures__zor00002, textures__zor00002_size, 574, 192},
        {"textures/zor00003.png", textures__zor00003, textures__zor00003_size, 574, 192},
        {"textures/zor00004.png", textures__zor00004, textures__zor00004_size, 574, 192},
        {"textures/zor00005.png", textures__zor00005, textures__zor00005_size, 574, 192},
        {"textures/zorbel_01.png", textures__zorbel_01, textures__zorbel_01_size, 130, 130},
        {"textures/zorbel_02.png", textures__zorbel_02, textures__zorbel_02_size, 130, 130},
        {"textures/zorbel_07.png", textures__zorbel_07, textures__zorbel_07_size, 117, 117},
        {"textures/zorbel_08.png", textures__zorbel_08, textures__zorbel_08_size, 117, 117},
    };
    return table;
}

TEST(SpritesResManagerTest, EveryResourceIsAZlibStreamOfExactlyItsRgbaPixels) {
    for (const Resource& resource : resources()) {
        SCOPED_TRACE(resource.path);
        // Deflate with a 32 KiB window at the default level.
        ASSERT_GT(resource.size, 2u);
        EXPECT_EQ(resource.bytes[0], 0x78);
        EXPECT_EQ(resource.bytes[1], 0x9C);
        // Smooth light over a transparent ground: a few kilobytes, like the shipped images.
        EXPECT_GE(resource.size, 5000u);
        EXPECT_LE(resource.size, 12000u);

        // One spare byte would receive anything beyond the picture.
        const size_t expected = size_t(resource.width) * resource.height * 4;
        // A 574 x 192 picture needs 440832 bytes, a 130 x 130 one 67600 and a 117 x 117 one 54756.
        std::vector<unsigned char> inflated(expected + 1);
        // On entry the capacity of the buffer, on return the number of bytes written. A stream one
        // byte too long fills the spare byte and fails the comparison below; a longer one makes
        // uncompress itself fail.
        uLongf produced = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &produced, resource.bytes, resource.size), Z_OK);
        EXPECT_EQ(produced, expected);
    }
}

TEST(SpritesResManagerTest, ImagesAreSoftShapesOnAFullyTransparentGround) {
    const SpritesResManager manager;
    for (const Resource& resource : resources()) {
        SCOPED_TRACE(resource.path);
        const std::shared_ptr<IImageData> image = manager.getSpriteImageData(resource.path);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), resource.width);
        EXPECT_EQ(image->height(), resource.height);
        EXPECT_EQ(image->channels(), 4u);
        // Rows follow each other without padding, which the pixel offsets below rely on.
        EXPECT_EQ(image->stride(), resource.width * 4);

        const unsigned char* pixels = image->imageData();
        // An ordered set, so its last element is the highest alpha in the picture.
        std::set<int> alphas;
        // Violations are counted and checked once after the loops; an expectation per pixel could
        // report over a hundred thousand failures for a single bad image.
        int transparentWithColour = 0;
        int borderNotEmpty = 0;
        for (unsigned y = 0; y < resource.height; ++y) {
            for (unsigned x = 0; x < resource.width; ++x) {
                const unsigned char* p = pixels + (size_t(y) * resource.width + x) * 4;
                alphas.insert(p[3]);
                // Colour left under zero alpha can bleed into the picture when a texture is
                // filtered, or blended without regard to alpha.
                if (p[3] == 0 && (p[0] || p[1] || p[2])) {
                    ++transparentWithColour;
                }
                const bool border =
                    x == 0 || y == 0 || x + 1 == resource.width || y + 1 == resource.height;
                if (border && (p[0] || p[1] || p[2] || p[3])) {
                    ++borderNotEmpty;
                }
            }
        }
        // Outside the shapes all four bytes are 0, and the shapes reach no edge.
        EXPECT_EQ(transparentWithColour, 0);
        EXPECT_EQ(borderNotEmpty, 0);
        // A bright core that fades out through many levels of alpha.
        EXPECT_EQ(*alphas.rbegin(), 255);
        EXPECT_GT(alphas.size(), 100u);
        // The core sits in the middle of the picture.
        const unsigned char* centre =
            pixels + (size_t(resource.height / 2) * resource.width + resource.width / 2) * 4;
        // For 574 x 192 this is column 287 of row 96. The threshold is below 255 because the
        // brightest pixel need not be exactly this one.
        EXPECT_GT(centre[3], 200);
    }
}

TEST(SpritesResManagerTest, OnlyExactPathsAreFound) {
    const SpritesResManager manager;
    // Near misses of real paths: other letter case, numbers that are not in the table, a missing
    // extension and a missing directory.
    for (const char* path :
         {"Textures/zor00003.png", "textures/ZORBEL_01.png", "textures/zor00006.png",
          "textures/zorbel_03.png", "textures/zorbel_01", "zorbel_01.png", ""}) {
        EXPECT_EQ(manager.getSpriteImageData(path), nullptr) << path;
    }
}

TEST(SpritesResManagerTest, EveryCallInflatesItsOwnImage) {
    const SpritesResManager manager;
    const std::shared_ptr<IImageData> first = manager.getSpriteImageData("textures/zorbel_08.png");
    const std::shared_ptr<IImageData> second = manager.getSpriteImageData("textures/zorbel_08.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both images are still held here, so different addresses prove separate buffers rather than
    // reused memory.
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first->imageData(), second->imageData());
    const size_t bytes = size_t(first->stride()) * first->height();
    // Separate buffers must still hold the same picture, so the contents are compared byte by
    // byte: 117 x 4 x 117 = 54756 bytes.
    EXPECT_EQ(std::vector<unsigned char>(first->imageData(), first->imageData() + bytes),
              std::vector<unsigned char>(second->imageData(), second->imageData() + bytes));
}

} // namespace
