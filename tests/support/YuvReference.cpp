/*
 * Builds the reference side of the YUV tests. A picture read from a PNG, whole or cropped, goes
 * through makeFrame, which converts it pixel by pixel for Y and block by block for chroma and lays
 * the bytes out as the requested type. The conversions work on doubles in 0..1, and toByte is the
 * one place where they are rounded to bytes.
 */
#include "YuvReference.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace karvex::test {

RgbPicture loadSample(const std::string& name) {
    RgbPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(KARVEX_SAMPLES_DIR) + "/" + name;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so the format has to be set before the buffer is
    // sized.
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        return RgbPicture{};
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

RgbPicture cropPicture(const RgbPicture& picture, int width, int height) {
    RgbPicture result{width, height, std::vector<uint8_t>(width * height * 3)};
    for (int y = 0; y < height; ++y) {
        // Rows are copied without a bounds check: width and height must not exceed the picture's.
        std::copy_n(picture.at(0, y), width * 3, &result.pixels[y * width * 3]);
    }
    return result;
}

static double clamp01(double v) {
    return std::min(1.0, std::max(0.0, v));
}

void rgbToYuv(const double c[3], double yuv[3]) {
    // The Y weights add up to 1 and those of each chroma row to 0, so white gives (1, 0.5, 0.5)
    // and any grey has neutral chroma.
    yuv[0] = clamp01(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]);
    yuv[1] = clamp01(-0.1687 * c[0] - 0.3313 * c[1] + 0.5 * c[2] + 0.5);
    yuv[2] = clamp01(0.5 * c[0] - 0.4187 * c[1] - 0.0813 * c[2] + 0.5);
}

void yuvToRgb(const double yuv[3], double rgb[3]) {
    const double u = yuv[1] - 0.5;
    const double v = yuv[2] - 0.5;
    rgb[0] = clamp01(yuv[0] + 1.370705 * v);
    rgb[1] = clamp01(yuv[0] - 0.698001 * v - 0.337633 * u);
    rgb[2] = clamp01(yuv[0] + 1.732446 * u);
}

uint8_t toByte(double value) {
    // Halves round away from zero: 0.5 * 255 = 127.5 becomes 128.
    return static_cast<uint8_t>(std::lround(clamp01(value) * 255.0));
}

std::vector<uint8_t> makeFrame(const RgbPicture& picture, int stride, int scanline,
                               INPUT_YUV_TYPE type, uint8_t padding) {
    const int width = picture.width;
    const int height = picture.height;
    std::vector<uint8_t> frame(static_cast<size_t>(stride) * (scanline + (scanline + 1) / 2),
                               padding);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = picture.at(x, y);
            const double rgb[3] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
            double yuv[3];
            rgbToYuv(rgb, yuv);
            frame[y * stride + x] = toByte(yuv[0]);
        }
    }
    uint8_t* chroma = frame.data() + static_cast<size_t>(stride) * scanline;
    // The chroma row of an odd last row covers that row alone; a YV12 frame has room for
    // 2 * (height / 4) chroma rows only.
    const int chromaRows = type == YV12 ? 2 * (height / 4) : (height + 1) / 2;
    for (int j = 0; j < chromaRows; ++j) {
        // With height 5, j = 2 starts at row 4, the last one, so its block has one row.
        const int blockRows = 2 * j + 1 < height ? 2 : 1;
        for (int i = 0; i < width / 2; ++i) {
            double rgb[3] = {0, 0, 0};
            // k walks the block row by row: 0 to 3 give the offsets (0,0), (1,0), (0,1) and (1,1).
            for (int k = 0; k < 2 * blockRows; ++k) {
                const uint8_t* p = picture.at(2 * i + k % 2, 2 * j + k / 2);
                for (int c = 0; c < 3; ++c) {
                    rgb[c] += p[c] / 255.0 / (2 * blockRows);
                }
            }
            double yuv[3];
            rgbToYuv(rgb, yuv);
            const uint8_t u = toByte(yuv[1]);
            const uint8_t v = toByte(yuv[2]);
            if (type == YV12) {
                // Plane rows hold two chroma rows side by side; V plane first, then U.
                const size_t at = static_cast<size_t>(j / 2) * stride + (j % 2) * (width / 2) + i;
                // For stride 16 and width 8, sample i = 1 of chroma row j = 3 lies at 16 + 4 + 1 =
                // 21.
                chroma[at] = v;
                chroma[at + static_cast<size_t>(height / 4) * stride] = u;
            } else {
                chroma[j * stride + 2 * i] = type == NV12 ? u : v;
                chroma[j * stride + 2 * i + 1] = type == NV12 ? v : u;
            }
        }
    }
    return frame;
}

} // namespace karvex::test
