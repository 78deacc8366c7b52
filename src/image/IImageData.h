#pragma once

// The read-and-write face of a CPU image: rows of `stride` bytes, top row first, each pixel
// `channels` consecutive bytes.
class IImageData {
public:
    virtual unsigned int width() const = 0;
    virtual unsigned int height() const = 0;
    virtual unsigned int channels() const = 0;
    virtual unsigned int stride() const = 0;
    virtual unsigned char* imageData() = 0;
    virtual const unsigned char* imageData() const = 0;
    virtual bool isEmpty() const = 0;
    virtual ~IImageData() = default;
};
