/*
 * Checks that PNG and JPEG input becomes 8-bit RGB pixels, that PNG output reads back unchanged,
 * and that damaged or unsuitable input is refused with a message. The helpers call libpng and
 * libjpeg directly to build files in memory, so the decoder is tested against data that ImageFile
 * did not write. Each PNG fixture carries one function that supplies both the stored samples and
 * the expected colours, and it runs once while encoding and again while checking. The damage tests
 * start from a valid file and cut or alter it at offsets that follow from the file format.
 */
#include "imageio/ImageFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

using karvex::test::TempFolder;
using karvex::tools::ImageFile;
using karvex::tools::RgbImage;

namespace {

// KARVEX_SAMPLES_DIR has to come from the build, as there is no fallback here. The round trip and
// the damaged PNG tests both start from this photo.
const std::string kCoffee = std::string(KARVEX_SAMPLES_DIR) + "/coffee.png";

// One channel sample of a PNG fixture: `raw` in the file's bit depth, `expected` in 8 bits.
struct Sample {
    int raw;
    int expected;
};

// One PNG kind to encode and check. The pixel function must depend on x and y alone, because
// encodeFixture and the test call it separately and have to get the same answer. It must fill raw
// with as many values as channelCount gives for the colour type, each fitting the bit depth.
struct PngFixture {
    const char* name;
    int colorType;
    int bitDepth;
    int interlace;
    // Stored channels of pixel (x, y) and the RGB the reader must produce for it.
    std::function<void(int x, int y, std::vector<int>& raw, int rgb[3])> pixel;
};

// libpng hands over the file in pieces of varying length; the io pointer is the vector that
// encodeFixture registered, and appending keeps the pieces in file order.
void writeToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a null callback would make libpng use its own, which expects the
// io pointer to be a FILE.
void flushNothing(png_structp) {}

// Samples stored per pixel, which sets the row size. A palette image stores one index per pixel,
// not three colours; the default branch serves RGBA.
int channelCount(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Rounds to the nearest 8-bit value instead of keeping the high byte. For 9127 the result is 9127
// / 257 = 35.51, so 36, while the high byte alone would be 35.
int scale16(int v) {
    return static_cast<int>(std::lround(v * 255.0 / 65535.0));
}

// The palette of the palette fixture; entries below 4 are partly transparent.
png_color paletteEntry(int i) {
    // Valid for i from 0 to 15, where no channel leaves the byte range: entry 15 is 240, 15, 105.
    // The palette fixture calls this too, so the expected colours match what is written.
    return png_color{static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16),
                     static_cast<png_byte>(i * 7)};
}

// Writes a fixture as a complete PNG in memory. The header, palette and transparency are set
// first, then the samples are packed into rows of the file's own bit depth, since libpng is not
// asked to pack them.
std::vector<uint8_t> encodeFixture(const PngFixture& fixture, int width, int height) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    png_set_IHDR(png, info, width, height, fixture.bitDepth, fixture.colorType, fixture.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (fixture.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        // Only the first four entries get an alpha; PNG treats the other twelve as opaque. The
        // expected colours ignore alpha, so the reader must drop it rather than blend.
        png_byte alpha[4] = {0, 64, 128, 192};
        for (int i = 0; i < 16; ++i) {
            palette[i] = paletteEntry(i);
        }
        png_set_PLTE(png, info, palette, 16);
        png_set_tRNS(png, info, alpha, 4, nullptr);
    }
    if (fixture.colorType == PNG_COLOR_TYPE_GRAY && fixture.bitDepth == 2) {
        png_color_16 transparent{};
        // Grey level 1 is marked transparent, yet the fixture still expects its plain colour, 85.
        transparent.gray = 1;
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    // Writes the chunks that precede the image data, so the palette and transparency must be set
    // by now.
    png_write_info(png, info);

    const int channels = channelCount(fixture.colorType);
    // Rounded up to whole bytes: 7 pixels of 2 bits are 14 bits and take 2 bytes.
    const size_t rowBytes = (size_t(width) * channels * fixture.bitDepth + 7) / 8;
    // Rows start as zeros because samples below 16 bits are merged in with OR. All rows are kept
    // until the end, as libpng goes over them several times for an interlaced image.
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        size_t bit = 0;
        for (int x = 0; x < width; ++x) {
            std::vector<int> raw;
            int rgb[3];
            fixture.pixel(x, y, raw, rgb);
            for (int v : raw) {
                if (fixture.bitDepth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    rows[y][bit / 8] = static_cast<uint8_t>(v >> 8);
                    rows[y][bit / 8 + 1] = static_cast<uint8_t>(v & 0xff);
                } else {
                    // Samples are packed from the most significant bit down.
                    const int shift = 8 - fixture.bitDepth - int(bit % 8);
                    // With 2 bits per sample, the third pixel starts at bit 4 and is shifted by 8
                    // - 2 - 4 = 2. For 8 bits the shift is 0.
                    rows[y][bit / 8] |= static_cast<uint8_t>(v << shift);
                }
                bit += fixture.bitDepth;
            }
        }
        pointers.push_back(rows[y].data());
    }
    // Takes the whole image at once and runs the Adam7 passes itself when the header asks for
    // interlacing.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Compresses RGB pixels to a JPEG in memory. For grey, only the red channel is stored, as a single
// component, so the source should have equal channels.
std::vector<uint8_t> encodeJpeg(const RgbImage& image, bool grey) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before the compressor is created, because creation can
    // already report errors.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the memory and grows it as needed;
    // releasing it is left to the caller.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that has to be set before this call, and
    // the quality after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(image.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const uint8_t* source = &image.pixels[size_t(info.next_scanline) * image.width * 3];
        for (int x = 0; x < image.width; ++x) {
            if (grey) {
                row[x] = source[x * 3];
            } else {
                std::copy(source + x * 3, source + x * 3 + 3, &row[x * 3]);
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer pointer and size are final only after jpeg_finish_compress. Destroying the
    // compressor does not release the buffer, so it is copied and then freed here.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A smooth colour gradient, grey when `grey` (all three channels equal).
RgbImage gradient(int width, int height, bool grey) {
    // Width and height must be at least 2, or the divisions below divide by zero. Red runs from 0
    // at the left to 255 at the right, green from top to bottom and blue along the diagonal; at 67
    // x 45 the last pixel gets (66 + 44) * 255 / 110 = 255.
    RgbImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = x * 255 / (width - 1);
            const int g = y * 255 / (height - 1);
            const int b = (x + y) * 255 / (width + height - 2);
            image.pixels.push_back(static_cast<uint8_t>(r));
            image.pixels.push_back(static_cast<uint8_t>(grey ? r : g));
            image.pixels.push_back(static_cast<uint8_t>(grey ? r : b));
        }
    }
    return image;
}

} // namespace

TEST(ImageFile, SamplePhotoSurvivesPngRoundTrip) {
    RgbImage coffee;
    std::string error;
    ASSERT_TRUE(ImageFile::read(kCoffee, coffee, error)) << error;
    EXPECT_EQ(coffee.width, 600);
    EXPECT_EQ(coffee.height, 400);
    ASSERT_EQ(coffee.pixels.size(), 600u * 400u * 3u);

    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string path = folder.file("copy.png");
    ASSERT_TRUE(ImageFile::writePng(path, coffee, error)) << error;
    RgbImage copy;
    ASSERT_TRUE(ImageFile::read(path, copy, error)) << error;
    EXPECT_EQ(copy.width, coffee.width);
    EXPECT_EQ(copy.height, coffee.height);
    // PNG is lossless, so the pixels must match exactly.
    EXPECT_EQ(copy.pixels, coffee.pixels);
    // The copy must be the only file left, with no temporary one beside it.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"copy.png"});
}

TEST(ImageFile, EveryPngKindIsNormalisedToEightBitRgb) {
    // Narrow grey samples must be stretched to the full range: by 255 for 1 bit, 85 for 2 bits and
    // 17 for 4 bits, so the highest level always becomes 255.
    const PngFixture fixtures[] = {
        {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             const int v = (x + y) % 2;
             raw = {v};
             rgb[0] = rgb[1] = rgb[2] = v * 255;
         }},
        {"grey 2 bit with a transparent level", PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             const int v = (x + 2 * y) % 4;
             raw = {v};
             rgb[0] = rgb[1] = rgb[2] = v * 85;
         }},
        {"grey 4 bit", PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_NONE,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             const int v = (x * 3 + y) % 16;
             raw = {v};
             rgb[0] = rgb[1] = rgb[2] = v * 17;
         }},
        {"grey 16 bit", PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             // The large multipliers with the wrap at 65536 scatter the samples, so both bytes of
             // the 16-bit values vary between pixels.
             const int v = (x * 7919 + y * 104729) % 65536;
             raw = {v};
             rgb[0] = rgb[1] = rgb[2] = scale16(v);
         }},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             // Alpha falls from 255 to 75 across the row, while the expected grey stays the stored
             // value.
             raw = {x * 40 + y, 255 - x * 30};
             rgb[0] = rgb[1] = rgb[2] = x * 40 + y;
         }},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_NONE,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             // Over 7 x 5 pixels the sum runs from 0 to 18, so all 16 entries appear, the
             // transparent ones included.
             const int i = (x + 3 * y) % 16;
             raw = {i};
             const png_color c = paletteEntry(i);
             rgb[0] = c.red;
             rgb[1] = c.green;
             rgb[2] = c.blue;
         }},
        {"rgba 16 bit", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             // The offsets 127 and 128 put samples near rounding limits: 127 and 128 become 0,
             // while 9127 becomes 36. The low alpha of 1234 must not darken the colours. The
             // largest sample, 65535, still fits 16 bits.
             raw = {x * 9000 + 127, y * 16000 + 128, 65535 - x * 1000, 1234};
             for (int c = 0; c < 3; ++c) {
                 rgb[c] = scale16(raw[c]);
             }
         }},
        {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7,
         [](int x, int y, std::vector<int>& raw, int rgb[3]) {
             // At 7 x 5 each of the seven Adam7 passes holds at least one pixel, so a misplaced
             // pass shows up as a wrong colour.
             raw = {x * 20, y * 50, (x * y) % 256};
             for (int c = 0; c < 3; ++c) {
                 rgb[c] = raw[c];
             }
         }},
    };
    // An odd width so that packed rows end inside a byte.
    const int width = 7, height = 5;
    for (const PngFixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const std::vector<uint8_t> png = encodeFixture(fixture, width, height);
        RgbImage image;
        std::string error;
        ASSERT_TRUE(ImageFile::decode(png.data(), png.size(), image, error)) << error;
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.pixels.size(), size_t(width * height * 3));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::vector<int> raw;
                int rgb[3];
                fixture.pixel(x, y, raw, rgb);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(image.pixels[(size_t(y) * width + x) * 3 + c], rgb[c])
                        << "pixel " << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

TEST(ImageFile, DamagedPngFailsCleanly) {
    std::vector<uint8_t> png;
    std::string error;
    RgbImage coffee;
    ASSERT_TRUE(ImageFile::read(kCoffee, coffee, error)) << error;
    ASSERT_TRUE(ImageFile::encodePng(coffee, png, error)) << error;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The signature takes 8 bytes; 20 bytes end after the width, inside the header chunk. The last
    // 12 bytes are the end chunk, so in that case the pixels are complete and decoding must fail
    // all the same.
    std::vector<Case> cases = {
        {"signature only", {png.begin(), png.begin() + 8}},
        {"header cut", {png.begin(), png.begin() + 20}},
        {"image data cut", {png.begin(), png.begin() + png.size() / 2}},
        {"end chunk missing", {png.begin(), png.end() - 12}},
        {"empty", {}},
    };
    std::vector<uint8_t> badCrc = png;
    // Signature 8, length 4, type 4 and header data 13 bytes put the checksum at offset 29.
    badCrc[29] ^= 0xff; // a byte of the header chunk's checksum
    cases.push_back({"header checksum", badCrc});
    // A valid header claiming 60000 x 60000 pixels: refused before any pixel memory is taken.
    std::vector<uint8_t> huge = png;
    const uint8_t side[4] = {0x00, 0x00, 0xea, 0x60};
    // Width sits at offset 16 and height at 20, both with the high byte first.
    std::copy(side, side + 4, huge.begin() + 16);
    std::copy(side, side + 4, huge.begin() + 20);
    // The checksum covers the chunk type and data, 4 + 13 = 17 bytes from offset 12, but not the
    // length. It is renewed so that the size is refused and not the checksum.
    const uLong crc = crc32(0, huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    cases.push_back({"absurd size", huge});

    TempFolder folder;
    ASSERT_TRUE(folder.valid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage image;
        // A marker value that shows whether a failed decode touched the caller's image.
        image.width = 3;
        std::string message;
        EXPECT_FALSE(ImageFile::decode(c.bytes.data(), c.bytes.size(), image, message));
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(image.width, 3) << "a failed read must leave the image alone";

        const std::string path = folder.write("damaged.png", c.bytes);
        message.clear();
        EXPECT_FALSE(ImageFile::read(path, image, message));
        // Finding the path at position 0 means that the message starts with it, so errors from
        // read name the file.
        EXPECT_EQ(message.rfind(path, 0), 0u) << message;
    }
}

TEST(ImageFile, JpegDecodesColourAndGrey) {
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // Neither 67 nor 45 is a multiple of 8, so the blocks at the right and bottom edges are
        // only partly used.
        const RgbImage source = gradient(67, 45, grey);
        const std::vector<uint8_t> jpeg = encodeJpeg(source, grey);
        RgbImage image;
        std::string error;
        ASSERT_TRUE(ImageFile::decode(jpeg.data(), jpeg.size(), image, error)) << error;
        ASSERT_EQ(image.width, source.width);
        ASSERT_EQ(image.height, source.height);
        ASSERT_EQ(image.pixels.size(), source.pixels.size());
        // Quality 95 on a smooth gradient: a few code values at most.
        int worst = 0;
        for (size_t i = 0; i < source.pixels.size(); ++i) {
            // The bytes are promoted to int before the subtraction, so a negative difference does
            // not wrap.
            worst = std::max(worst, std::abs(image.pixels[i] - source.pixels[i]));
        }
        EXPECT_LE(worst, 8);
        if (grey) {
            for (size_t i = 0; i < image.pixels.size(); i += 3) {
                // The loss may shift a grey value, but its single component must be copied
                // unchanged to all three channels.
                ASSERT_EQ(image.pixels[i], image.pixels[i + 1]);
                ASSERT_EQ(image.pixels[i], image.pixels[i + 2]);
            }
        }
    }
}

TEST(ImageFile, DamagedJpegFailsCleanly) {
    const std::vector<uint8_t> jpeg = encodeJpeg(gradient(64, 48, false), false);
    // The cuts fall just after the start marker, among the tables before the image data, halfway,
    // and before the two-byte end marker. libjpeg itself only warns about an early end and
    // supplies an end marker, so decode has to turn that into a failure.
    const std::vector<std::vector<uint8_t>> cases = {
        {jpeg.begin(), jpeg.begin() + 3},
        {jpeg.begin(), jpeg.begin() + 100},
        {jpeg.begin(), jpeg.begin() + jpeg.size() / 2},
        {jpeg.begin(), jpeg.end() - 2},
    };
    for (const std::vector<uint8_t>& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        RgbImage image;
        std::string error;
        EXPECT_FALSE(ImageFile::decode(bytes.data(), bytes.size(), image, error));
        EXPECT_EQ(error.rfind("JPEG: ", 0), 0u) << error;
        // The prefix alone is 6 characters, so a description must follow it.
        EXPECT_GT(error.size(), 6u);
        EXPECT_EQ(image.width, 0);
    }
}

TEST(ImageFile, UnreadableInputsAreReported) {
    RgbImage image;
    std::string error;
    EXPECT_FALSE(ImageFile::read("/nonexistent/karvex.png", image, error));
    EXPECT_NE(error.find("/nonexistent/karvex.png"), std::string::npos) << error;

    const std::string text = "plain text";
    EXPECT_FALSE(ImageFile::decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   image, error));
    EXPECT_EQ(error, "neither a PNG nor a JPEG file");

    RgbImage mismatched;
    mismatched.width = 4;
    mismatched.height = 4;
    // A 4 x 4 image needs 48 bytes; with 10, encoding must be refused, and writePng must not leave
    // even an empty file.
    mismatched.pixels.resize(10);
    std::vector<uint8_t> png;
    EXPECT_FALSE(ImageFile::encodePng(mismatched, png, error));
    TempFolder folder;
    EXPECT_FALSE(ImageFile::writePng(folder.file("never.png"), mismatched, error));
    EXPECT_TRUE(folder.names().empty());
}
