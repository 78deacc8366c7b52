#pragma once

#include "image/IImageData.h"

// A borrowed view of 4-channel pixels that live elsewhere; it never frees them and must not
// outlive them. Its rows are always 4 x width bytes: `alignRows` is accepted and ignored.
class RGBAImageRef : public IImageData {
public:
    static constexpr unsigned int skChannels = 4;

    RGBAImageRef() = default;
    RGBAImageRef(unsigned int width, unsigned int height, bool alignRows, unsigned char* data);
    RGBAImageRef(const RGBAImageRef& other) = default;
    RGBAImageRef& operator=(const RGBAImageRef& other) = default;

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
