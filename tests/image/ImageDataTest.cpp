/*
 * Exercises an image that owns its pixels, along with the RGB and RGBA references that only borrow
 * them. The tests cover row strides, rotation, copying, and the choice between handing out a view
 * of the existing buffer and allocating a new image. Pixels are painted with known patterns, put
 * through an operation, then read back and compared. Sizes whose byte count exceeds 32 bits recur
 * throughout, since they must end in a null buffer and not in a small one.
 */
#include "image/ImageData.h"
#include "image/RGBAImageRef.h"
#include "image/RGBImageRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each pixel is named by a letter; its channel k holds the letter plus 32 k, so that a pixel
// moved whole is told apart from one whose channels were mixed up.
void paintLetters(ImageData& image, const std::vector<std::string>& rows) {
    for (unsigned int y = 0; y < rows.size(); ++y) {
        for (unsigned int x = 0; x < rows[y].size(); ++x) {
            for (unsigned int k = 0; k < image.channels(); ++k) {
                // The highest value painted here is 'i' in channel 3, 105 + 96 = 201, so the sum
                // stays within a byte.
                image[y][x * image.channels() + k] =
                    static_cast<unsigned char>(rows[y][x] + 32 * k);
            }
        }
    }
}

std::vector<std::string> readLetters(const ImageData& image) {
    std::vector<std::string> rows;
    for (unsigned int y = 0; y < image.height(); ++y) {
        std::string row;
        for (unsigned int x = 0; x < image.width(); ++x) {
            const unsigned char* pixel = image[y] + x * image.channels();
            for (unsigned int k = 1; k < image.channels(); ++k) {
                // A failed channel check is reported against its pixel, while the row text is
                // still built from channel 0.
                EXPECT_EQ(pixel[0] + 32 * k, pixel[k]) << "pixel " << x << "," << y;
            }
            row += static_cast<char>(pixel[0]);
        }
        rows.push_back(row);
    }
    return rows;
}

// Looks at the bytes between the end of a row's pixels and its stride. Tightly packed rows have
// none, so they pass without a single read.
bool paddingIsZero(const ImageData& image) {
    for (unsigned int y = 0; y < image.height(); ++y) {
        for (unsigned int i = image.width() * image.channels(); i < image.stride(); ++i) {
            if (image[y][i] != 0) {
                return false;
            }
        }
    }
    return true;
}

// Gives neighbouring bytes different values, so that a shift by one byte or one row shows up.
// Padding is left untouched, and large images simply wrap modulo 256.
void fillGradient(ImageData& image) {
    for (unsigned int y = 0; y < image.height(); ++y) {
        for (unsigned int i = 0; i < image.width() * image.channels(); ++i) {
            image[y][i] = static_cast<unsigned char>(7 * y + 3 * i + 1);
        }
    }
}

// Compares pixel bytes and layout but skips the padding, which a rotation may treat differently.
// The channel count is not compared itself, so callers that care check it separately.
bool samePixels(const ImageData& a, const ImageData& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.stride() != b.stride()) {
        return false;
    }
    for (unsigned int y = 0; y < a.height(); ++y) {
        for (unsigned int i = 0; i < a.width() * a.channels(); ++i) {
            if (a[y][i] != b[y][i]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TEST(ImageDataTest, RowStrideRule) {
    // Aligned rows round up to a multiple of 4 bytes: 5 pixels of 3 channels take 15 bytes and get
    // 16, while 4 pixels take 12 and stay there. In the last case the width itself fits 32 bits,
    // and it is the rounding up that would overflow.
    const struct {
        unsigned int width, channels;
        bool align;
        unsigned int stride;
    } cases[] = {
        {5, 3, true, 16},
        {5, 3, false, 15},
        {4, 3, true, 12},
        {4, 3, false, 12},
        {1, 1, true, 4},
        {1, 1, false, 1},
        {8, 1, true, 8},
        {0, 3, true, 0},
        // Rows too wide for 32 bits yield 0, never a wrapped-around stride.
        {0x40000000u, 4, false, 0},
        {0xFFFFFFFFu, 1, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.stride, ImageData::computeRequiredRowStride(c.width, c.channels, c.align))
            << c.width << "x" << c.channels << " align " << c.align;
    }
}

TEST(ImageDataTest, NewImageIsZeroedWithPaddedRows) {
    ImageData image(5, 3, 3, true);
    EXPECT_EQ(5u, image.width());
    EXPECT_EQ(3u, image.height());
    EXPECT_EQ(3u, image.channels());
    EXPECT_EQ(16u, image.stride());
    EXPECT_FALSE(image.isEmpty());
    ASSERT_NE(nullptr, image.imageData());
    // The 48 bytes include the padding byte at the end of each 16-byte row.
    for (unsigned int i = 0; i < 16 * 3; ++i) {
        EXPECT_EQ(0, image.imageData()[i]);
    }
    EXPECT_EQ(image.imageData(), image[0]);
    EXPECT_EQ(image.imageData() + 32, image[2]);
    // A row index equal to the height yields null instead of a pointer past the buffer.
    EXPECT_EQ(nullptr, image[3]);
    const ImageData& constImage = image;
    EXPECT_EQ(image[2], constImage[2]);
    EXPECT_EQ(nullptr, constImage[3]);
}

TEST(ImageDataTest, ZeroDimensionsMakeNoBuffer) {
    ImageData noWidth(0, 10, 4, false);
    EXPECT_EQ(nullptr, noWidth.imageData());
    EXPECT_EQ(0u, noWidth.stride());
    EXPECT_TRUE(noWidth.isEmpty());

    ImageData noHeight(10, 0, 4, false);
    EXPECT_EQ(nullptr, noHeight.imageData());
    EXPECT_TRUE(noHeight.isEmpty());

    ImageData noChannels(10, 10, 0, false);
    EXPECT_EQ(nullptr, noChannels.imageData());
    EXPECT_EQ(0u, noChannels.stride());

    ImageData none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(nullptr, none[0]);
    // Rotating an image without pixels must be harmless, as there is no buffer to read from.
    none.rotate(ImageData::RotateCCW90);
    EXPECT_EQ(0u, none.width());
}

TEST(ImageDataTest, OversizedImageHasNoBufferAndIsLeftAlone) {
    // 65536 x 65536 x 4 bytes does not fit 32 bits: no buffer rather than a wrapped one.
    ImageData huge(65536, 65536, 4, false);
    // The image counts as non-empty although it has no pixels, so code about to touch the bytes
    // must test imageData() and not rely on isEmpty().
    EXPECT_FALSE(huge.isEmpty());
    EXPECT_EQ(nullptr, huge.imageData());
    EXPECT_EQ(nullptr, huge[0]);
    huge.rotate(ImageData::RotateCCW90);
    huge.rotate(ImageData::RotateCCW180);
    EXPECT_EQ(65536u, huge.width());
    EXPECT_EQ(nullptr, huge.imageData());
    ImageData copy(huge);
    EXPECT_EQ(nullptr, copy.imageData());
    EXPECT_EQ(65536u, copy.height());
}

TEST(ImageDataTest, RotationsOfThreeByTwo) {
    // Turning counter-clockwise by 90 degrees makes the rightmost column the top row: from "abc"
    // over "def", c and f come first. The 270 degree turn starts from the leftmost column read
    // upwards, giving "da".
    const struct {
        ImageData::RotationType type;
        std::vector<std::string> rows;
    } cases[] = {
        {ImageData::RotateCCW90, {"cf", "be", "ad"}},
        {ImageData::RotateCCW270, {"da", "eb", "fc"}},
        {ImageData::RotateCCW180, {"fed", "cba"}},
    };
    for (unsigned int channels : {1u, 3u, 4u}) {
        for (bool align : {false, true}) {
            for (const auto& c : cases) {
                ImageData image(3, 2, channels, align);
                paintLetters(image, {"abc", "def"});
                image.rotate(c.type);
                SCOPED_TRACE(testing::Message() << "type " << c.type << " channels " << channels
                                                << " align " << align);
                EXPECT_EQ(c.rows, readLetters(image));
                EXPECT_EQ(channels, image.channels());
                // The stride has to follow the new width. With 3 channels and alignment, the 3
                // pixel rows take 12 bytes, and after a quarter turn the 2 pixel rows take 8.
                EXPECT_EQ(ImageData::computeRequiredRowStride(image.width(), channels, align),
                          image.stride());
                // A quarter turn changes the row length, so padding falls in new places and must
                // be zero there. The half turn is left out because it keeps the padding bytes it
                // finds.
                if (c.type != ImageData::RotateCCW180) {
                    EXPECT_TRUE(paddingIsZero(image));
                }
            }
        }
    }
}

TEST(ImageDataTest, HalfTurnKeepsPaddingAndReversesMiddleRow) {
    ImageData image(3, 3, 3, true);
    paintLetters(image, {"abc", "def", "ghi"});
    // A row has 9 pixel bytes and a stride of 12, so bytes 9 to 11 are padding. They get values
    // that differ by row, which would reveal padding moved along with the pixels.
    for (unsigned int y = 0; y < 3; ++y) {
        for (unsigned int i = 9; i < 12; ++i) {
            image[y][i] = static_cast<unsigned char>(200 + 10 * y + i);
        }
    }
    image.rotate(ImageData::RotateCCW180);
    // With an odd height the middle row has no partner to trade places with and must be reversed
    // within itself.
    EXPECT_EQ((std::vector<std::string>{"ihg", "fed", "cba"}), readLetters(image));
    for (unsigned int y = 0; y < 3; ++y) {
        for (unsigned int i = 9; i < 12; ++i) {
            EXPECT_EQ(200 + 10 * y + i, image[y][i]);
        }
    }
}

TEST(ImageDataTest, RotationsComposeOnOddSizes) {
    ImageData original(7, 5, 3, true);
    fillGradient(original);

    ImageData quarterTurns(original);
    quarterTurns.rotate(ImageData::RotateCCW90);
    EXPECT_EQ(5u, quarterTurns.width());
    EXPECT_EQ(7u, quarterTurns.height());
    // The width is now 5, so a row needs 15 bytes and is padded to 16. The original rows took 21
    // bytes padded to 24.
    EXPECT_EQ(16u, quarterTurns.stride());
    quarterTurns.rotate(ImageData::RotateCCW90);
    ImageData halfTurn(original);
    halfTurn.rotate(ImageData::RotateCCW180);
    // Two quarter turns restore the original width and stride, which is what lets samePixels
    // compare them with a half turn.
    EXPECT_TRUE(samePixels(halfTurn, quarterTurns));

    ImageData there(original);
    there.rotate(ImageData::RotateCCW90);
    there.rotate(ImageData::RotateCCW270);
    EXPECT_TRUE(samePixels(original, there));

    halfTurn.rotate(ImageData::RotateCCW180);
    EXPECT_TRUE(samePixels(original, halfTurn));

    ImageData unknown(original);
    // A value that rotate does not handle must leave the image as it was.
    unknown.rotate(static_cast<ImageData::RotationType>(3));
    EXPECT_TRUE(samePixels(original, unknown));
}

TEST(ImageDataTest, CopySwapAndAssignment) {
    ImageData image(3, 2, 4, false);
    fillGradient(image);

    ImageData copy(image);
    EXPECT_NE(image.imageData(), copy.imageData());
    EXPECT_TRUE(samePixels(image, copy));

    // The target starts with another size, channel count and alignment, so the assignment has to
    // replace the layout as well as the pixels.
    ImageData assigned(1, 1, 1, true);
    assigned = image;
    EXPECT_TRUE(samePixels(image, assigned));
    EXPECT_EQ(4u, assigned.channels());
    ImageData& self = assigned;
    // Self-assignment must not release the pixels before they have been copied.
    assigned = self;
    EXPECT_TRUE(samePixels(image, assigned));

    ImageData other(2, 5, 1, true);
    const unsigned char* imagePixels = image.imageData();
    image.swap(other);
    EXPECT_EQ(2u, image.width());
    EXPECT_EQ(5u, image.height());
    EXPECT_EQ(4u, image.stride());
    // Swapping hands over the buffer itself without copying bytes, so a pointer taken earlier now
    // belongs to the other image.
    EXPECT_EQ(imagePixels, other.imageData());
    EXPECT_TRUE(samePixels(copy, other));
}

TEST(ImageDataTest, RgbRefIsAViewWhenTheBufferIsLargeEnough) {
    ImageData image(100, 100, 4, false);
    // The image holds 100 x 100 x 4 = 40000 bytes and the RGB view needs 30000, so it fits. The
    // caller owns the returned object, but a view borrows its pixels, and the image must outlive
    // it.
    std::unique_ptr<IImageData> view(image.createRgbRef(100, 100, false));
    ASSERT_NE(nullptr, view);
    EXPECT_NE(nullptr, dynamic_cast<RGBImageRef*>(view.get()));
    EXPECT_EQ(image.imageData(), view->imageData());
    EXPECT_EQ(3u, view->channels());
    EXPECT_EQ(300u, view->stride());

    // More pixels than the source has are fine as long as the bytes suffice: 303 bytes round up to
    // 304, and 304 x 101 is 30704.
    std::unique_ptr<IImageData> aligned(image.createRgbRef(101, 101, true));
    EXPECT_NE(nullptr, dynamic_cast<RGBImageRef*>(aligned.get()));
    EXPECT_EQ(304u, aligned->stride());

    // 116 x 116 x 3 is 40368 bytes, more than the 40000 there are.
    std::unique_ptr<IImageData> own(image.createRgbRef(116, 116, false));
    ASSERT_NE(nullptr, own);
    // The dynamic type is what tells an independent image from a view.
    EXPECT_NE(nullptr, dynamic_cast<ImageData*>(own.get()));
    EXPECT_NE(image.imageData(), own->imageData());
    EXPECT_EQ(3u, own->channels());

    // A zero dimension gives a null pointer, not an empty image, so callers must check the result
    // before using it.
    EXPECT_EQ(nullptr, image.createRgbRef(0, 10, false));
    EXPECT_EQ(nullptr, image.createRgbRef(10, 0, false));
}

TEST(ImageDataTest, RgbaRefFallsBackToANewZeroedImage) {
    ImageData image(100, 100, 4, false);
    // The source is filled first, so the zeros found later show that the fallback neither copies
    // nor shares its pixels.
    fillGradient(image);
    std::unique_ptr<IImageData> view(image.createRgbaRef(100, 100, false));
    EXPECT_NE(nullptr, dynamic_cast<RGBAImageRef*>(view.get()));
    EXPECT_EQ(image.imageData(), view->imageData());
    EXPECT_EQ(400u, view->stride());

    // One more row needs 400 x 101 = 40400 bytes, 400 more than the source has.
    std::unique_ptr<IImageData> own(image.createRgbaRef(100, 101, false));
    ImageData* ownImage = dynamic_cast<ImageData*>(own.get());
    ASSERT_NE(nullptr, ownImage);
    EXPECT_EQ(100u, own->width());
    EXPECT_EQ(101u, own->height());
    EXPECT_EQ(4u, own->channels());
    ASSERT_NE(nullptr, own->imageData());
    for (unsigned int i = 0; i < 400 * 101; ++i) {
        ASSERT_EQ(0, own->imageData()[i]) << i;
    }

    EXPECT_EQ(nullptr, image.createRgbaRef(0, 1, false));

    // Sizes whose byte count wraps around 32 bits must never become a view.
    std::unique_ptr<IImageData> wrapped(image.createRgbaRef(65536, 16384, false));
    // 65536 x 4 x 16384 is exactly 2^32, which would wrap to 0 and seem to fit any buffer. The
    // caller still gets an object, but one without pixels.
    EXPECT_EQ(nullptr, dynamic_cast<RGBAImageRef*>(wrapped.get()));
    EXPECT_EQ(nullptr, wrapped->imageData());
    // Here the row alone overflows: 0x55555556 x 3 is 2^32 + 2, which would wrap to a 2-byte row.
    std::unique_ptr<IImageData> wrappedRgb(image.createRgbRef(0x55555556u, 3, false));
    EXPECT_EQ(nullptr, dynamic_cast<RGBImageRef*>(wrappedRgb.get()));
    EXPECT_EQ(nullptr, wrappedRgb->imageData());
}

TEST(ImageDataTest, ImageWithoutBufferGivesNoView) {
    ImageData none;
    std::unique_ptr<IImageData> rgb(none.createRgbRef(2, 2, false));
    // With nothing to borrow from, the request is met by a new image instead of a reference to
    // null.
    EXPECT_NE(nullptr, dynamic_cast<ImageData*>(rgb.get()));
    std::unique_ptr<IImageData> rgba(none.createRgbaRef(2, 2, false));
    EXPECT_NE(nullptr, dynamic_cast<ImageData*>(rgba.get()));
}

TEST(ImageDataTest, ReferencesBorrowWithTheirOwnStride) {
    unsigned char pixels[64] = {};
    RGBImageRef rgb(5, 2, true, pixels);
    EXPECT_EQ(16u, rgb.stride());
    EXPECT_EQ(3u, rgb.channels());
    EXPECT_EQ(pixels, rgb.imageData());
    EXPECT_FALSE(rgb.isEmpty());
    // Resetting points the same reference at other memory and works out the stride again, here 15
    // because alignment is off.
    rgb.reset(5, 2, false, pixels + 1);
    EXPECT_EQ(15u, rgb.stride());
    EXPECT_EQ(pixels + 1, rgb.imageData());

    RGBAImageRef rgba(5, 2, true, pixels);
    EXPECT_EQ(20u, rgba.stride());
    EXPECT_EQ(4u, rgba.channels());
    // Copying a reference shares the pixels, unlike copying an ImageData, which duplicates them.
    RGBAImageRef copy(rgba);
    EXPECT_EQ(pixels, copy.imageData());
    EXPECT_EQ(20u, copy.stride());

    const struct {
        unsigned int width, height;
        unsigned char* data;
    } empties[] = {{0, 2, pixels}, {5, 0, pixels}, {5, 2, nullptr}};
    // A reference with null data is empty even if both dimensions are set, whereas the oversized
    // ImageData above is not.
    for (const auto& e : empties) {
        EXPECT_TRUE(RGBImageRef(e.width, e.height, false, e.data).isEmpty());
        EXPECT_TRUE(RGBAImageRef(e.width, e.height, false, e.data).isEmpty());
    }
    EXPECT_TRUE(RGBImageRef().isEmpty());
    EXPECT_TRUE(RGBAImageRef().isEmpty());
    EXPECT_EQ(0u, RGBAImageRef().stride());
}
