#pragma once

#include "image/ImageData.h"

namespace karvex {

// Reads compressed bitmaps: a zlib stream of rows of RGBA bytes, without padding, whose width
// and height are kept beside the stream.
class ZipReader {
public:
    // Inflates `data` into `image`, which the caller has made as ImageData(width, height, 4,
    // false). True exactly when zlib reports success; a stream that inflates to more bytes
    // than the image holds fails, a shorter one leaves the rest of the image as it was.
    static bool readZippedBitmap(const void* data, unsigned int size, ImageData& image);
};

} // namespace karvex
