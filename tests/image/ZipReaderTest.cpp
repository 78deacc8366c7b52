/*
 * Checks how zipped RGBA pixels are unpacked into an image of 13 x 7 pixels. Each test compresses
 * generated bytes in memory with zlib and hands the stream to readZippedBitmap, so no sample files
 * are needed. Streams that fill the image exactly or end early must succeed, with unwritten bytes
 * left at zero. Streams that are too long, damaged or missing must fail, as must images without
 * pixels.
 */
#include "image/ZipReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {

constexpr unsigned int skWidth = 13;
constexpr unsigned int skHeight = 7;
// 13 x 7 x 4 = 364 bytes, the size that the longer and shorter streams are measured against.
constexpr unsigned int skBytes = skWidth * skHeight * 4;

// A gradient of RGBA pixels, so that a shifted or partly written picture shows.
std::vector<unsigned char> gradientPixels(unsigned int count) {
    std::vector<unsigned char> pixels(count);
    for (unsigned int i = 0; i < count; ++i) {
        // The i / 4 term shifts the pattern at each pixel: bytes 0 to 3 are 0, 37, 74 and 111,
        // byte 4 is 148 + 1 = 149, and byte 7 is 260, which wraps to 4.
        pixels[i] = static_cast<unsigned char>((i * 37 + i / 4) & 0xFF);
    }
    return pixels;
}

std::vector<unsigned char> compress(const std::vector<unsigned char>& raw) {
    uLongf size = compressBound(raw.size());
    std::vector<unsigned char> stream(size);
    // size goes in as the capacity of the buffer and comes out as the length written, so the
    // resize below must follow this call.
    EXPECT_EQ(Z_OK, compress2(stream.data(), &size, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION));
    stream.resize(size);
    return stream;
}

bool allZero(const unsigned char* bytes, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(ZipReaderTest, ExactStreamGivesThePixels) {
    const std::vector<unsigned char> pixels = gradientPixels(skBytes);
    const std::vector<unsigned char> stream = compress(pixels);
    // 0x78 0x9C is the zlib header for a 32 KB window at the default compression level.
    ASSERT_EQ(0x78, stream[0]);
    ASSERT_EQ(0x9C, stream[1]);

    ImageData image(skWidth, skHeight, 4, false);
    ASSERT_TRUE(karvex::ZipReader::readZippedBitmap(stream.data(), stream.size(), image));
    EXPECT_EQ(pixels, std::vector<unsigned char>(image.imageData(), image.imageData() + skBytes));
}

TEST(ZipReaderTest, ShorterStreamKeepsTheZeroTail) {
    // 354 bytes are 88 whole pixels and two bytes of the next, so the stream ends inside a pixel.
    const unsigned int produced = skBytes - 10;
    const std::vector<unsigned char> pixels = gradientPixels(produced);
    const std::vector<unsigned char> stream = compress(pixels);

    ImageData image(skWidth, skHeight, 4, false);
    ASSERT_TRUE(karvex::ZipReader::readZippedBitmap(stream.data(), stream.size(), image));
    EXPECT_EQ(pixels, std::vector<unsigned char>(image.imageData(), image.imageData() + produced));
    EXPECT_TRUE(allZero(image.imageData() + produced, skBytes - produced));
}

TEST(ZipReaderTest, LongerOrDamagedStreamsFail) {
    const std::vector<unsigned char> longer = compress(gradientPixels(skBytes + 1));
    std::vector<unsigned char> badChecksum = compress(gradientPixels(skBytes));
    // A zlib stream ends with its Adler-32, so this flip leaves the compressed data intact and
    // only the final check can notice it.
    badChecksum.back() ^= 0x01;
    std::vector<unsigned char> truncated = compress(gradientPixels(skBytes));
    truncated.resize(truncated.size() / 2);
    const unsigned char notZlib[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

    const struct {
        const char* name;
        const unsigned char* data;
        unsigned int size;
    } cases[] = {
        {"one byte longer", longer.data(), static_cast<unsigned int>(longer.size())},
        {"broken Adler-32", badChecksum.data(), static_cast<unsigned int>(badChecksum.size())},
        {"truncated", truncated.data(), static_cast<unsigned int>(truncated.size())},
        {"not zlib", notZlib, sizeof(notZlib)},
    };
    for (const auto& c : cases) {
        // A fresh image for each case keeps the bytes of one failed read out of the next.
        ImageData image(skWidth, skHeight, 4, false);
        EXPECT_FALSE(karvex::ZipReader::readZippedBitmap(c.data, c.size, image)) << c.name;
    }
}

TEST(ZipReaderTest, MissingInputOrEmptyImageFails) {
    const std::vector<unsigned char> stream = compress(gradientPixels(skBytes));
    ImageData image(skWidth, skHeight, 4, false);
    EXPECT_FALSE(karvex::ZipReader::readZippedBitmap(nullptr, stream.size(), image));
    EXPECT_FALSE(karvex::ZipReader::readZippedBitmap(stream.data(), 0, image));
    // Both refused calls shared this image and must have left its pixels untouched.
    EXPECT_TRUE(allZero(image.imageData(), skBytes));

    ImageData noWidth(0, skHeight, 4, false);
    ImageData noHeight(skWidth, 0, 4, false);
    ImageData none;
    for (ImageData* empty : {&noWidth, &noHeight, &none}) {
        EXPECT_FALSE(karvex::ZipReader::readZippedBitmap(stream.data(), stream.size(), *empty));
    }
    // Dimensions whose size does not fit 32 bits leave the image without a buffer.
    ImageData oversized(65536, 65536, 4, false);
    // 65536 x 65536 x 4 is 2^34, which wraps to 0 in 32 bits.
    EXPECT_FALSE(karvex::ZipReader::readZippedBitmap(stream.data(), stream.size(), oversized));
}
