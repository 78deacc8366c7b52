// Any bytes as a compressed bitmap of any size: the first four bytes give the width and the
// height, the rest is the stream. Sizes stay below 256 (0 among them), except when the top bit
// of the second byte asks for an image beyond 32-bit sizes, 65536 or more on both sides, which
// gets no buffer and must be refused.
#include "FuzzSupport.h"

#include "image/ZipReader.h"

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr unsigned int kSmallSides = 256;
constexpr unsigned int kHugeSide = 1u << 16;
constexpr uint8_t kHugeBit = 0x80;

unsigned int littleEndian(const uint8_t* bytes) {
    return bytes[0] | (bytes[1] & ~kHugeBit) << 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    if (size < kHeaderBytes) {
        ImageData image(1, 1, 4, false);
        check(!karvex::ZipReader::readZippedBitmap(data, static_cast<unsigned int>(size), image),
              "a stream too short for zlib is refused");
        return 0;
    }
    const bool huge = (data[1] & kHugeBit) != 0;
    const unsigned int width =
        huge ? kHugeSide + littleEndian(data) : littleEndian(data) % kSmallSides;
    const unsigned int height =
        huge ? kHugeSide + littleEndian(data + 2) : littleEndian(data + 2) % kSmallSides;
    ImageData image(width, height, 4, false);
    const bool read = karvex::ZipReader::readZippedBitmap(
        data + kHeaderBytes, static_cast<unsigned int>(size - kHeaderBytes), image);
    if (image.isEmpty()) {
        check(!read, "an empty image is refused");
    }
    if (huge) {
        check(!read, "an image beyond 32-bit sizes is refused");
    }
    return 0;
}
