#pragma once

#include "image/IImageData.h"
#include "image/MemoryBlock.h"

// An image that owns its pixels: `stride` x `height` bytes, zero-filled when made. Rows are
// padded to a multiple of 4 bytes when `alignRows` is set, matching a GL alignment of 4.
class ImageData : private MemoryBlock, public IImageData {
public:
    // Angles are counted counter-clockwise as the picture is seen.
    enum RotationType { RotateCCW90 = 0, RotateCCW180 = 1, RotateCCW270 = 2 };

    ImageData();
    ImageData(unsigned int width, unsigned int height, unsigned int channels, bool alignRows);
    ImageData(const ImageData& other);
    ImageData& operator=(const ImageData& other);
    ~ImageData() override;

    unsigned int width() const override { return m_width; }
    unsigned int height() const override { return m_height; }
    unsigned int channels() const override { return m_channels; }
    unsigned int stride() const override { return m_stride; }
    // Null when the image has no rows or its allocation failed.
    unsigned char* imageData() override;
    const unsigned char* imageData() const override;
    bool isEmpty() const override { return m_width == 0 || m_height == 0; }

    // First byte of `row`; null past the last row.
    unsigned char* operator[](unsigned int row);
    const unsigned char* operator[](unsigned int row) const;

    void swap(ImageData& other);
    // Turns the picture in place; the padding of turned rows is zero.
    void rotate(RotationType type);

    // width x channels, rounded up to a multiple of 4 when `alignRows` is set; 0 when that
    // does not fit 32 bits.
    static unsigned int computeRequiredRowStride(unsigned int width, unsigned int channels,
                                                 bool alignRows);

    // A view of this image's bytes as a 3-channel image when they are enough, otherwise a
    // new zeroed image; owned by the caller, null for a zero width or height.
    IImageData* createRgbRef(unsigned int width, unsigned int height, bool alignRows);
    // The same with 4 channels and rows of 4 x width bytes.
    IImageData* createRgbaRef(unsigned int width, unsigned int height, bool alignRows);

private:
    void _copyPixel(const ImageData& source, unsigned int sourceX, unsigned int sourceY,
                    unsigned int x, unsigned int y);

    unsigned int m_width = 0;
    unsigned int m_height = 0;
    unsigned int m_channels = 0;
    unsigned int m_stride = 0;
    bool m_alignRows = false;
};
