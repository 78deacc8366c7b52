// Any bytes as a photo of the tools (PNG with its chunk checksums made right, or JPEG). A
// decoded photo is written as PNG and read again, which must give the same pixels.
#include "FuzzSupport.h"

#include "imageio/ImageFile.h"

namespace {

// Larger photos are only decoded: encoding them again would slow the search down.
constexpr size_t kMaxRoundTripPixels = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    using karvex::tools::ImageFile;
    using karvex::tools::RgbImage;
    const std::vector<uint8_t> bytes = karvex::fuzz::withPngChecksums(data, size);
    RgbImage image;
    std::string error;
    if (!ImageFile::decode(bytes.data(), bytes.size(), image, error)) {
        check(!error.empty(), "a refused photo is explained");
        check(image.width == 0 && image.height == 0 && image.pixels.empty(),
              "a refused photo leaves the image");
        return 0;
    }
    check(image.width > 0 && image.height > 0, "a photo has pixels");
    const size_t pixels = size_t(image.width) * size_t(image.height);
    check(image.pixels.size() == pixels * 3, "three bytes per pixel");
    if (pixels > kMaxRoundTripPixels) {
        return 0;
    }
    std::vector<uint8_t> png;
    check(ImageFile::encodePng(image, png, error), "a decoded photo can be written");
    RgbImage again;
    check(ImageFile::decode(png.data(), png.size(), again, error) && again.width == image.width &&
              again.height == image.height && again.pixels == image.pixels,
          "a written photo reads back");
    return 0;
}
