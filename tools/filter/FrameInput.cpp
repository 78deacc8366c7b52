#include "filter/FrameInput.h"

#include "imageio/FileBytes.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace karvex::tools {

namespace {

// Extensions of raw frame files; the layout-named ones also tell the layout.
struct RawExtension {
    bool tellsLayout;
    INPUT_YUV_TYPE layout;
};

const std::map<std::string, RawExtension>& rawExtensions() {
    static const std::map<std::string, RawExtension> extensions = {{".yuv", {false, NV21}},
                                                                   {".raw", {false, NV21}},
                                                                   {".nv21", {true, NV21}},
                                                                   {".nv12", {true, NV12}},
                                                                   {".yv12", {true, YV12}}};
    return extensions;
}

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

const char* layoutName(INPUT_YUV_TYPE layout) {
    switch (layout) {
    case NV12:
        return "nv12";
    case YV12:
        return "yv12";
    default:
        return "nv21";
    }
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Stride and scanline default to the width and height and may not fall below them.
bool checkPadding(int width, int height, int& stride, int& scanline, std::string& error) {
    stride = stride == 0 ? width : stride;
    scanline = scanline == 0 ? height : scanline;
    if (stride < width) {
        error = "--stride " + std::to_string(stride) + " is below the frame width " +
                std::to_string(width);
        return false;
    }
    if (scanline < height) {
        error = "--scanline " + std::to_string(scanline) + " is below the frame height " +
                std::to_string(height);
        return false;
    }
    // The chroma of an odd scanline count would end in half a row.
    if (scanline % 2 != 0) {
        error = "--scanline " + std::to_string(scanline) + " is odd";
        return false;
    }
    return true;
}

bool loadRaw(const FilterOptions& options, const RawExtension* extension, YuvFrame& frame,
             std::string& error) {
    INPUT_YUV_TYPE layout = options.layout;
    if (extension && extension->tellsLayout) {
        if (options.layoutGiven && options.layout != extension->layout) {
            error = "--format " + std::string(layoutName(options.layout)) +
                    " contradicts the extension of " + options.input;
            return false;
        }
        layout = extension->layout;
    }
    if (!options.sizeGiven) {
        error = options.input + " is read as a raw frame, which needs --size WxH";
        return false;
    }
    int stride = options.stride;
    int scanline = options.scanline;
    if (!FrameInput::checkSize(options.width, options.height, error) ||
        !checkPadding(options.width, options.height, stride, scanline, error)) {
        return false;
    }
    return frame.readRaw(options.input, layout, options.width, options.height, stride, scanline,
                         error);
}

} // namespace

bool FrameInput::checkSize(int width, int height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "frame size " + sizeText(width, height) + " is empty";
        return false;
    }
    if (width % 2 != 0 || height % 2 != 0) {
        error = "frame size " + sizeText(width, height) +
                " is odd: YUV 4:2:0 frames need an even width and height";
        return false;
    }
    return true;
}

bool FrameInput::fromPhoto(const RgbImage& photo, INPUT_YUV_TYPE layout, int stride, int scanline,
                           YuvFrame& frame, std::string& note, std::string& error) {
    const int width = photo.width & ~1;
    const int height = photo.height & (layout == YV12 ? ~3 : ~1);
    if (width < 2 || height < 2) {
        error = "the photo is too small (" + sizeText(photo.width, photo.height) + ")";
        return false;
    }
    if (!checkPadding(width, height, stride, scanline, error)) {
        return false;
    }
    RgbImage cropped;
    const RgbImage* source = &photo;
    if (width != photo.width || height != photo.height) {
        note = "the " + sizeText(photo.width, photo.height) + " photo is cropped to " +
               sizeText(width, height) + " for YUV 4:2:0";
        cropped.width = width;
        cropped.height = height;
        cropped.pixels.resize(size_t(width) * size_t(height) * 3);
        for (int row = 0; row < height; ++row) {
            std::copy_n(photo.pixels.begin() + size_t(row) * size_t(photo.width) * 3,
                        size_t(width) * 3,
                        cropped.pixels.begin() + size_t(row) * size_t(width) * 3);
        }
        source = &cropped;
    }
    return frame.fromRgb(*source, layout, stride, scanline, 0, error);
}

bool FrameInput::load(const FilterOptions& options, YuvFrame& frame, std::string& note,
                      std::string& error) {
    const auto found = rawExtensions().find(lowerExtension(options.input));
    const RawExtension* extension = found == rawExtensions().end() ? nullptr : &found->second;
    if (extension) {
        return loadRaw(options, extension, frame, error);
    }
    std::vector<uint8_t> bytes;
    if (!FileBytes::read(options.input, bytes, error)) {
        return false;
    }
    const bool photo = ImageFile::isPng(bytes.data(), bytes.size()) ||
                       ImageFile::isJpeg(bytes.data(), bytes.size());
    if (!photo) {
        if (options.sizeGiven) {
            return loadRaw(options, nullptr, frame, error);
        }
        error = options.input +
                " is neither a PNG or JPEG photo nor a raw frame (raw frames take --size WxH)";
        return false;
    }
    if (options.sizeGiven) {
        error = "--size is for raw frames, but " + options.input + " is a photo";
        return false;
    }
    RgbImage image;
    if (!ImageFile::decode(bytes.data(), bytes.size(), image, error)) {
        error = options.input + ": " + error;
        return false;
    }
    return fromPhoto(image, options.layout, options.stride, options.scanline, frame, note, error);
}

} // namespace karvex::tools
