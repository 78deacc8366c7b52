#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace karvex::tools {

// An 8-bit RGB image: rows top first, 3 bytes per pixel (R, G, B), rows tightly packed.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// PNG and JPEG reading and writing. Every PNG (any bit depth, palette, grey, alpha,
// interlacing) and every grey or colour JPEG is normalised to RgbImage: 16-bit samples are
// scaled to 8 bits with rounding, alpha is dropped. Every failure, including truncated or
// malformed files, returns false with a message in `error`.
class ImageFile {
public:
    // Images beyond this many pixels are refused before any pixel memory is allocated.
    static constexpr size_t skMaxPixels = size_t(1) << 28;

    // Tells PNG from JPEG by the first bytes of the file.
    static bool read(const std::string& path, RgbImage& image, std::string& error);
    static bool decode(const uint8_t* data, size_t size, RgbImage& image, std::string& error);

    static bool isPng(const uint8_t* data, size_t size);
    static bool isJpeg(const uint8_t* data, size_t size);
    static bool decodePng(const uint8_t* data, size_t size, RgbImage& image, std::string& error);
    static bool decodeJpeg(const uint8_t* data, size_t size, RgbImage& image, std::string& error);

    static bool encodePng(const RgbImage& image, std::vector<uint8_t>& png, std::string& error);
    // Baseline JPEG at the quality image tools default to, chroma subsampled 2 x 2.
    static bool encodeJpeg(const RgbImage& image, std::vector<uint8_t>& jpeg, std::string& error);
    static bool writePng(const std::string& path, const RgbImage& image, std::string& error);
};

} // namespace karvex::tools
