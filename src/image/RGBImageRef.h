/*
 * Presents bytes held by another object through the IImageData interface as three-channel pixels.
 * The constructor and reset set the pointer, dimensions and stride together, and the accessors
 * hand them back unchanged.
 */
#pragma once

#include "image/IImageData.h"

// A borrowed view of 3-channel pixels that live elsewhere; it never frees them and must not
// outlive them.
class RGBImageRef : public IImageData {
public:
    static constexpr unsigned int skChannels = 3;

    // A view made this way has null data and counts as empty until reset gives it pixels.
    RGBImageRef() = default;
    RGBImageRef(unsigned int width, unsigned int height, bool alignRows, unsigned char* data);
    // Copies share the same pixels, so a write through one shows in the other.
    RGBImageRef(const RGBImageRef& other) = default;
    RGBImageRef& operator=(const RGBImageRef& other) = default;

    void reset(unsigned int width, unsigned int height, bool alignRows, unsigned char* data);

    unsigned int width() const override { return m_width; }
    unsigned int height() const override { return m_height; }
    unsigned int channels() const override { return skChannels; }
    unsigned int stride() const override { return m_stride; }
    unsigned char* imageData() override { return m_data; }
    const unsigned char* imageData() const override { return m_data; }
    bool isEmpty() const override { return !m_data || m_width == 0 || m_height == 0; }

private:
    unsigned char* m_data = nullptr;
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    unsigned int m_stride = 0;
};
