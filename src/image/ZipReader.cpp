#include "image/ZipReader.h"

#include <zlib.h>

namespace karvex {

bool ZipReader::readZippedBitmap(const void* data, unsigned int size, ImageData& image) {
    if (!data || size == 0 || image.isEmpty()) {
        return false;
    }
    unsigned char* pixels = image.imageData();
    // An image whose allocation failed has no buffer to inflate into.
    if (!pixels) {
        return false;
    }
    uLongf capacity = static_cast<uLongf>(image.stride()) * image.height();
    return uncompress(pixels, &capacity, static_cast<const Bytef*>(data), size) == Z_OK;
}

} // namespace karvex
