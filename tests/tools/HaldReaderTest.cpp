/*
 * Checks that HaldCLUT images turn into lookup tables of four-byte entries with red varying
 * fastest, and that images of a wrong size and bytes that are no PNG are refused with a fitting
 * message. The identity test encodes a generated image to PNG, parses it back and compares each
 * entry with the same rounding helper that made the pixels.
 */
#include "lut/HaldReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using karvex::tools::HaldReader;
using karvex::tools::ImageFile;
using karvex::tools::LutTable;
using karvex::tools::RgbImage;

namespace {

// Spreads grid indices over 0 to 255, rounding to nearest; edge must be at least 2. With edge 4
// the codes are 0, 85, 170 and 255.
int code(int index, int edge) {
    return static_cast<int>(std::lround(index * 255.0 / (edge - 1)));
}

// The identity HaldCLUT of a level: pixel i in reading order holds the grid point with red
// index i % edge, green (i / edge) % edge and blue i / edge^2.
RgbImage identityHald(int level) {
    const int edge = level * level;
    RgbImage image;
    // A side of level^3 gives level^6 pixels, which is edge^3: level 2 has 8 x 8 = 64 = 4^3.
    image.width = image.height = edge * level;
    image.pixels.resize(size_t(image.width) * image.height * 3);
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        // At level 2, pixel 27 has indices 3, 2 and 1, so it is stored as 255, 170, 85.
        image.pixels[i * 3 + 0] = static_cast<uint8_t>(code(int(i % edge), edge));
        image.pixels[i * 3 + 1] = static_cast<uint8_t>(code(int(i / edge % edge), edge));
        image.pixels[i * 3 + 2] = static_cast<uint8_t>(code(int(i / edge / edge), edge));
    }
    return image;
}

} // namespace

TEST(HaldReader, IdentityImagesBecomeIdentityTables) {
    for (int level : {2, 4}) {
        SCOPED_TRACE(level);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(ImageFile::encodePng(identityHald(level), png, error)) << error;

        LutTable table;
        ASSERT_TRUE(HaldReader::parse(png.data(), png.size(), table, error)) << error;
        const int edge = level * level;
        ASSERT_EQ(table.edge, edge);
        ASSERT_EQ(table.rgba.size(), size_t(edge) * edge * edge * 4);
        for (int b = 0; b < edge; ++b) {
            for (int g = 0; g < edge; ++g) {
                for (int r = 0; r < edge; ++r) {
                    // Same order as the image: blue 1, green 2, red 3 at edge 4 is entry 27, byte
                    // 108.
                    const uint8_t* entry = &table.rgba[((size_t(b) * edge + g) * edge + r) * 4];
                    ASSERT_EQ(entry[0], code(r, edge));
                    ASSERT_EQ(entry[1], code(g, edge));
                    ASSERT_EQ(entry[2], code(b, edge));
                    ASSERT_EQ(entry[3], 255);
                }
            }
        }
    }
}

TEST(HaldReader, RejectsImagesOfNoLevel) {
    struct Case {
        int width;
        int height;
        const char* message;
    };
    // A side must be the cube of a level: 9 lies just past 2^3, and 1 is the cube of level 1,
    // below the lowest one.
    const Case cases[] = {
        {8, 9, "HaldCLUT image 8x9 is not square"},
        {27, 8, "is not square"},
        {9, 9, "HaldCLUT image 9x9 is not of a level 2 to 16"},
        {1, 1, "is not of a level"},
        {4913, 4913, "is not of a level"}, // level 17: edge 289 is beyond the table limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RgbImage image;
        image.width = c.width;
        image.height = c.height;
        // The size alone decides; no pixels are needed for the refusal.
        LutTable table;
        std::string error;
        EXPECT_FALSE(HaldReader::fromImage(image, table, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(table.edge, 0);
    }
}

TEST(HaldReader, RejectsBytesThatAreNoPng) {
    const std::string text = "LUT_3D_SIZE 2\n";
    LutTable table;
    std::string error;
    EXPECT_FALSE(HaldReader::parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   table, error));
    EXPECT_NE(error.find("not a PNG file"), std::string::npos) << error;
}
