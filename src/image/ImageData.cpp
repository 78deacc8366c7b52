/*
 * Keeps a picture's dimensions and row stride in step with the heap buffer inherited from
 * MemoryBlock, and turns the picture or lends its bytes out. The constructor works out the stride
 * and buffer size, allocates, then clears; copying, assigning and swapping move the buffer
 * together with the fields that describe it. A quarter turn builds a second image and swaps it in,
 * while a half turn works inside the existing buffer. Dimensions can be set while the buffer is
 * null, so pixel access depends on a check of the pointer too.
 */
#include "image/ImageData.h"

#include "image/RGBAImageRef.h"
#include "image/RGBImageRef.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

constexpr unsigned int skRowAlignment = 4;
constexpr unsigned int skRgbChannels = 3;
constexpr unsigned int skRgbaChannels = 4;

} // namespace

ImageData::ImageData() = default;

ImageData::ImageData(unsigned int width, unsigned int height, unsigned int channels, bool alignRows)
    : m_width(width), m_height(height), m_channels(channels), m_alignRows(alignRows) {
    // The dimensions passed in are kept, but the stride stays 0 and there is no buffer.
    if (width == 0 || height == 0 || channels == 0) {
        return;
    }
    m_stride = computeRequiredRowStride(width, channels, alignRows);
    // An image too large for 32-bit sizes gets a size of 0: it is left without a buffer, as
    // after a failed allocation.
    alloc(computeImageSize(width, height, channels, alignRows));
    // alloc leaves the bytes uninitialised; without a buffer this does nothing.
    zero();
}

ImageData::ImageData(const ImageData& other)
    : MemoryBlock(other), IImageData(), m_width(other.m_width), m_height(other.m_height),
      m_channels(other.m_channels), m_stride(other.m_stride), m_alignRows(other.m_alignRows) {}

ImageData& ImageData::operator=(const ImageData& other) {
    if (&other == this) {
        return *this;
    }
    // The base copies the bytes and reuses the present buffer when the sizes match. If its
    // allocation fails, the fields below still take the other image's dimensions, with null data.
    MemoryBlock::operator=(other);
    m_width = other.m_width;
    m_height = other.m_height;
    m_channels = other.m_channels;
    m_stride = other.m_stride;
    m_alignRows = other.m_alignRows;
    return *this;
}

ImageData::~ImageData() = default;

unsigned char* ImageData::imageData() {
    return m_height == 0 ? nullptr : data;
}

const unsigned char* ImageData::imageData() const {
    return m_height == 0 ? nullptr : data;
}

unsigned char* ImageData::operator[](unsigned int row) {
    if (row >= m_height || !data) {
        return nullptr;
    }
    // Widening before the multiplication keeps the offset from wrapping at 32 bits.
    return data + static_cast<size_t>(row) * m_stride;
}

const unsigned char* ImageData::operator[](unsigned int row) const {
    if (row >= m_height || !data) {
        return nullptr;
    }
    return data + static_cast<size_t>(row) * m_stride;
}

void ImageData::swap(ImageData& other) {
    if (&other == this) {
        return;
    }
    MemoryBlock::swap(other);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_channels, other.m_channels);
    std::swap(m_stride, other.m_stride);
    std::swap(m_alignRows, other.m_alignRows);
}

void ImageData::_copyPixel(const ImageData& source, unsigned int sourceX, unsigned int sourceY,
                           unsigned int x, unsigned int y) {
    // Nothing is checked here: both positions must lie inside their images, and both images must
    // have the same channel count.
    std::memcpy((*this)[y] + static_cast<size_t>(x) * m_channels,
                source[sourceY] + static_cast<size_t>(sourceX) * m_channels, m_channels);
}

void ImageData::rotate(RotationType type) {
    // isEmpty looks at the dimensions only, so a failed allocation has to be caught separately.
    if (isEmpty() || !data) {
        return;
    }
    const unsigned int w = m_width;
    const unsigned int h = m_height;
    const unsigned int c = m_channels;
    if (type == RotateCCW90 || type == RotateCCW270) {
        ImageData turned(h, w, c, m_alignRows);
        // Without memory for the turned copy the picture stays as it was.
        if (!turned.data) {
            return;
        }
        for (unsigned int y = 0; y < w; ++y) {
            for (unsigned int x = 0; x < h; ++x) {
                if (type == RotateCCW90) {
                    // For a 3 x 2 source the result is 2 x 3, and its pixel (0, 0) comes from
                    // source (2, 0), the top right corner.
                    turned._copyPixel(*this, w - 1 - y, x, x, y);
                } else {
                    // With the same 3 x 2 source, pixel (0, 0) comes from source (0, 1), the
                    // bottom left corner.
                    turned._copyPixel(*this, y, h - 1 - x, x, y);
                }
            }
        }
        // The old buffer passes to the local image and is freed with it, so pointers and views
        // taken earlier no longer hold.
        swap(turned);
    } else if (type == RotateCCW180) {
        // Pixel x of row i trades places with pixel w - 1 - x of row h - 1 - i; the loop over
        // the middle row of an odd height stops halfway so that it is reversed, not restored.
        for (unsigned int i = 0; i < (h + 1) / 2; ++i) {
            unsigned char* top = (*this)[i];
            unsigned char* bottom = (*this)[h - 1 - i];
            // With w = 5 the middle row makes 2 swaps and pixel 2 stays put.
            const unsigned int pixels = (top == bottom) ? w / 2 : w;
            for (unsigned int x = 0; x < pixels; ++x) {
                unsigned char* a = top + static_cast<size_t>(x) * c;
                unsigned char* b = bottom + static_cast<size_t>(w - 1 - x) * c;
                std::swap_ranges(a, a + c, b);
            }
        }
    }
}

unsigned int ImageData::computeRequiredRowStride(unsigned int width, unsigned int channels,
                                                 bool alignRows) {
    // The product of two 32-bit values fits 64 bits, so the range test at the end sees the true
    // size.
    const unsigned long long n = static_cast<unsigned long long>(width) * channels;
    unsigned long long stride = n;
    if (alignRows && n % skRowAlignment != 0) {
        // A row of 10 bytes gives 14, masked down to 12. Multiples of 4 must skip this step, as 12
        // would become 16.
        stride = (n + skRowAlignment) & ~static_cast<unsigned long long>(skRowAlignment - 1);
    }
    return stride > UINT_MAX ? 0 : static_cast<unsigned int>(stride);
}

IImageData* ImageData::createRgbRef(unsigned int width, unsigned int height, bool alignRows) {
    if (width == 0 || height == 0) {
        return nullptr;
    }
    const unsigned int stride = computeRequiredRowStride(width, skRgbChannels, alignRows);
    const unsigned long long needed = static_cast<unsigned long long>(stride) * height;
    // A stride of 0 means the rows do not fit 32 bits: never a view.
    if (stride == 0 || needed > size) {
        return new ImageData(width, height, skRgbChannels, alignRows);
    }
    // No pixels are converted: the same bytes are read as rows of three channels. A 4 x 2 image of
    // 4 channels holds 32 bytes, enough for the 24 of a 4 x 2 view.
    return new RGBImageRef(width, height, alignRows, imageData());
}

IImageData* ImageData::createRgbaRef(unsigned int width, unsigned int height, bool alignRows) {
    if (width == 0 || height == 0) {
        return nullptr;
    }
    // Rows of four-byte pixels are already multiples of 4, so alignRows does not affect the size.
    const unsigned long long needed =
        static_cast<unsigned long long>(skRgbaChannels) * width * height;
    if (needed > size) {
        return new ImageData(width, height, skRgbaChannels, alignRows);
    }
    return new RGBAImageRef(width, height, alignRows, imageData());
}
