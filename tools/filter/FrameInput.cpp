#include "filter/FrameInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr size_t kReadAhead = size_t(1) << 16;
const char kStandardInput[] = "-";
const char kY4mExtension[] = ".y4m";

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string geometryText(int width, int height, int stride, int scanline) {
    return sizeText(width, height) + " with stride " + std::to_string(stride) + " and scanline " +
           std::to_string(scanline);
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

FrameInput::~FrameInput() {
    if (fd > STDIN_FILENO) {
        ::close(fd);
    }
}

std::string FrameInput::inputName() const {
    return name == kStandardInput ? std::string("standard input") : name;
}

size_t FrameInput::readSome(uint8_t* data, size_t size, std::string& error) {
    while (!inputEnded) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot read " + inputName() + ": " + std::strerror(errno);
            return 0;
        }
        inputEnded = got == 0;
        return static_cast<size_t>(got);
    }
    return 0;
}

bool FrameInput::fillBuffer(size_t size, std::string& error) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bufferStart));
    bufferStart = 0;
    while (buffer.size() < size && !inputEnded) {
        const size_t done = buffer.size();
        buffer.resize(done + kReadAhead);
        buffer.resize(done + readSome(buffer.data() + done, kReadAhead, error));
        if (!error.empty()) {
            return false;
        }
    }
    return true;
}

size_t FrameInput::readBytes(uint8_t* data, size_t size, std::string& error) {
    const size_t buffered = std::min(size, buffer.size() - bufferStart);
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(bufferStart), buffered, data);
    bufferStart += buffered;
    size_t done = buffered;
    while (done < size && !inputEnded && error.empty()) {
        done += readSome(data + done, size - done, error);
    }
    return done;
}

bool FrameInput::readLine(std::string& line, bool& ended, std::string& error) {
    line.clear();
    ended = false;
    while (line.size() <= Y4mHeader::skMaxLine) {
        if (bufferStart == buffer.size()) {
            if (!fillBuffer(1, error)) {
                return false;
            }
            if (buffer.empty()) {
                ended = line.empty();
                if (!ended) {
                    error = inputName() + " ends inside a YUV4MPEG2 header line";
                }
                return ended;
            }
        }
        const char c = static_cast<char>(buffer[bufferStart++]);
        if (c == '\n') {
            return true;
        }
        line += c;
    }
    error = inputName() + " holds a YUV4MPEG2 header line longer than " +
            std::to_string(Y4mHeader::skMaxLine) + " bytes";
    return false;
}

bool FrameInput::open(const FilterOptions& options, std::string& note, std::string& error) {
    name = options.input;
    frameLimit = options.frames;
    if (name == kStandardInput) {
        fd = STDIN_FILENO;
    } else {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open \"" + name + "\": " + std::strerror(errno);
            return false;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            error = "not a file: \"" + name + "\"";
            return false;
        }
    }

    const auto found = rawExtensions().find(lowerExtension(name));
    if (found != rawExtensions().end()) {
        INPUT_YUV_TYPE layout = options.layout;
        if (found->second.tellsLayout) {
            if (options.layoutGiven && options.layout != found->second.layout) {
                error = "--layout " + std::string(layoutName(options.layout)) +
                        " contradicts the extension of " + name;
                return false;
            }
            layout = found->second.layout;
        }
        return openRaw(options, layout, error);
    }

    // The first bytes tell a stream or a photo from raw frames.
    const std::string magic = Y4mHeader::skMagic;
    if (!fillBuffer(magic.size(), error)) {
        return false;
    }
    if (lowerExtension(name) == kY4mExtension ||
        (buffer.size() >= magic.size() && std::equal(magic.begin(), magic.end(), buffer.begin()))) {
        return openY4m(options, error);
    }
    if (ImageFile::isPng(buffer.data(), buffer.size()) ||
        ImageFile::isJpeg(buffer.data(), buffer.size())) {
        return openPhoto(options, note, error);
    }
    if (options.sizeGiven) {
        return openRaw(options, options.layout, error);
    }
    error = inputName() +
            " is neither a PNG or JPEG photo, nor a YUV4MPEG2 stream, nor raw frames (raw frames "
            "take --size WxH)";
    return false;
}

bool FrameInput::openRaw(const FilterOptions& options, INPUT_YUV_TYPE layout, std::string& error) {
    kind = Kind::Raw;
    if (!options.sizeGiven) {
        error = inputName() + " is read as raw frames, which need --size WxH";
        return false;
    }
    int stride = options.stride;
    int scanline = options.scanline;
    if (!checkSize(options.width, options.height, error) ||
        !checkPadding(options.width, options.height, stride, scanline, error) ||
        !YuvFrame::checkGeometry(layout, options.width, options.height, stride, scanline, error)) {
        return false;
    }
    shape.layout = layout;
    shape.width = options.width;
    shape.height = options.height;
    shape.stride = stride;
    shape.scanline = scanline;
    frameBytes = YuvFrame::frameSize(stride, scanline);

    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto length = static_cast<unsigned long long>(info.st_size);
        if (length == 0 || length % frameBytes != 0) {
            error = inputName() + ": " + std::to_string(length) +
                    " bytes are not a whole number of frames " +
                    geometryText(shape.width, shape.height, stride, scanline) + " of " +
                    std::to_string(frameBytes) + " bytes each (" +
                    std::to_string(length % frameBytes) + " bytes left over)";
            return false;
        }
        frameCount = static_cast<long long>(length / frameBytes);
        if (frameLimit > 0) {
            frameCount = std::min(frameCount, frameLimit);
        }
    }
    header.width = shape.width;
    header.height = shape.height;
    header.setRate(options.fps);
    header.range = options.limitedRange ? Y4mHeader::Range::Limited : Y4mHeader::Range::Full;
    return true;
}

bool FrameInput::openY4m(const FilterOptions& options, std::string& error) {
    kind = Kind::Y4m;
    std::string line;
    bool ended = false;
    if (!readLine(line, ended, error)) {
        return false;
    }
    if (!Y4mHeader::parse(line, header, error)) {
        error = inputName() + ": " + error;
        return false;
    }
    if (options.sizeGiven) {
        error =
            "--size is for raw frames; the YUV4MPEG2 header of " + inputName() + " gives the size";
        return false;
    }
    if (options.fpsGiven) {
        error = "--fps is for photos and raw frames; the YUV4MPEG2 header of " + inputName() +
                " gives the rate";
        return false;
    }
    if (options.rangeGiven) {
        const auto given =
            options.limitedRange ? Y4mHeader::Range::Limited : Y4mHeader::Range::Full;
        if (header.range != Y4mHeader::Range::Unstated && header.range != given) {
            error =
                "--range contradicts the colour range in the YUV4MPEG2 header of " + inputName();
            return false;
        }
        header.range = given;
    }
    int stride = options.stride;
    int scanline = options.scanline;
    if (!checkSize(header.width, header.height, error) ||
        !checkPadding(header.width, header.height, stride, scanline, error) ||
        !YuvFrame::checkGeometry(options.layout, header.width, header.height, stride, scanline,
                                 error)) {
        error = inputName() + ": " + error;
        return false;
    }
    shape.layout = options.layout;
    shape.width = header.width;
    shape.height = header.height;
    shape.stride = stride;
    shape.scanline = scanline;
    frameBytes = YuvFrame::planarSize(header.width, header.height);

    // A file whose frames all start with a plain FRAME line tells its length; the frames are
    // still read up to the end of the input, so frame lines with parameters only make the
    // count unknown.
    struct stat info {};
    const size_t frameLine = std::strlen(Y4mHeader::skFrameMagic) + 1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_size) > line.size()) {
        const auto frames = static_cast<unsigned long long>(info.st_size) - line.size() - 1;
        if (frames % (frameLine + frameBytes) == 0) {
            frameCount = static_cast<long long>(frames / (frameLine + frameBytes));
            if (frameLimit > 0) {
                frameCount = std::min(frameCount, frameLimit);
            }
        }
    }
    return true;
}

bool FrameInput::openPhoto(const FilterOptions& options, std::string& note, std::string& error) {
    kind = Kind::Photo;
    if (options.sizeGiven) {
        error = "--size is for raw frames, but " + inputName() + " is a photo";
        return false;
    }
    if (options.rangeGiven) {
        error = "--range is for raw frames and streams, but " + inputName() + " is a photo";
        return false;
    }
    if (!fillBuffer(SIZE_MAX, error)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.swap(buffer);
    bufferStart = 0;
    RgbImage image;
    if (!ImageFile::decode(bytes.data(), bytes.size(), image, error)) {
        error = inputName() + ": " + error;
        return false;
    }
    if (!fromPhoto(image, options.layout, options.stride, options.scanline, shape, note, error)) {
        return false;
    }
    frameCount = frameLimit > 0 ? frameLimit : 1;
    header.width = shape.width;
    header.height = shape.height;
    header.setRate(options.fps);
    header.range = Y4mHeader::Range::Full;
    return true;
}

bool FrameInput::next(YuvFrame& frame, std::string& error) {
    error.clear();
    if ((kind != Kind::Y4m && frameCount >= 0 && framesRead >= frameCount) ||
        (frameLimit > 0 && framesRead >= frameLimit)) {
        return false;
    }
    const std::string number = std::to_string(framesRead + 1);
    if (kind == Kind::Photo) {
        frame = shape;
        ++framesRead;
        return true;
    }
    if (kind == Kind::Y4m) {
        std::string line;
        bool ended = false;
        if (!readLine(line, ended, error) || ended) {
            return false;
        }
        if (!Y4mHeader::isFrameLine(line)) {
            error = inputName() + ": frame " + number + " does not start with a FRAME line";
            return false;
        }
    }
    std::vector<uint8_t>& target = kind == Kind::Y4m ? planar : frame.bytes;
    target.resize(frameBytes);
    const size_t got = readBytes(target.data(), frameBytes, error);
    if (!error.empty()) {
        return false;
    }
    if (got == 0 && kind == Kind::Raw) {
        return false;
    }
    if (got < frameBytes) {
        error = inputName() + " ends in a partial frame " + number + ": " + std::to_string(got) +
                " bytes of " + std::to_string(frameBytes);
        return false;
    }
    ++framesRead;
    if (kind == Kind::Y4m) {
        return frame.fromPlanar(planar.data(), shape.layout, shape.width, shape.height,
                                shape.stride, shape.scanline, 0, error);
    }
    frame.layout = shape.layout;
    frame.width = shape.width;
    frame.height = shape.height;
    frame.stride = shape.stride;
    frame.scanline = shape.scanline;
    return true;
}

} // namespace karvex::tools
