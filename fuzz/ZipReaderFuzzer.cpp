// Any bytes as a compressed bitmap of any size: the first four bytes give the width and the
// height (each below 256, so 0 is among them), the rest is the stream.
#include "FuzzSupport.h"

#include "image/ZipReader.h"

namespace {

constexpr size_t kHeaderBytes = 4;

unsigned int side(const uint8_t* bytes) {
    return (bytes[0] | bytes[1] << 8) % 256;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        ImageData image(1, 1, 4, false);
        karvex::fuzz::check(!karvex::ZipReader::readZippedBitmap(data, size, image),
                            "a stream too short for zlib is refused");
        return 0;
    }
    ImageData image(side(data), side(data + 2), 4, false);
    const bool read = karvex::ZipReader::readZippedBitmap(
        data + kHeaderBytes, static_cast<unsigned int>(size - kHeaderBytes), image);
    if (image.isEmpty()) {
        karvex::fuzz::check(!read, "an empty image is refused");
    }
    return 0;
}
