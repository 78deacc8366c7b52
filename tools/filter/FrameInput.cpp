/*
 * Turns a photo, a YUV4MPEG2 stream or raw frames into engine frames. `open` peeks at the first
 * bytes, picks one of three openers, and that opener fills `header` (the picture's own size, rate
 * and range), `shape` (the padded engine geometry) and `frameBytes`; `next` then produces one
 * frame per call from them. Bytes pass through `buffer`, with `bufferStart` marking the first
 * unread one, so what was peeked at is still there for the parser. `stop` may be called from
 * another thread to end a read that is waiting on a pipe.
 */
#include "filter/FrameInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvex::tools {

namespace {

// Both the amount `fillBuffer` asks for in one read and the smallest step by which `readFrame`
// grows a new buffer: 65536 bytes.
constexpr size_t kReadAhead = size_t(1) << 16;
const char kStandardInput[] = "-";
const char kY4mExtension[] = ".y4m";
// The rows of a YV12 frame come in fours: each chroma plane row holds two chroma rows.
constexpr int kYv12Rows = 4;

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string geometryText(int width, int height, int stride, int scanline) {
    return sizeText(width, height) + " with stride " + std::to_string(stride) + " and scanline " +
           std::to_string(scanline);
}

// Stride and scanline default to the width and height and may not fall below them.
bool checkPadding(int width, int height, int& stride, int& scanline, std::string& error) {
    // Zero stands for "not given". The references are updated in place, so the caller goes on with
    // the settled values: height 480 and scanline 0 become scanline 480.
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

// Integer division drops the remainder, so adding multiple - 1 first lifts any partial step: 1081
// becomes 1082 for a multiple of 2 and 1084 for 4. Values that already fit stay as they are.
int roundUp(int value, int multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

// Photos are cropped down to a size 4:2:0 can hold, whereas `shapeFrames` pads streams up. `note`
// is written only when something was cut off.
bool FrameInput::fromPhoto(const RgbImage& photo, INPUT_YUV_TYPE layout, int stride, int scanline,
                           YuvFrame& frame, std::string& note, std::string& error) {
    const int width = photo.width & ~1;
    // Clearing the low bits rounds down: a height of 1083 becomes 1082, or 1080 for YV12, whose
    // rows come in fours. A YV12 photo of 3 rows ends up at 0 and is refused below.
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
        // Source rows are photo.width pixels apart and target rows only width pixels, so the rows
        // must be copied one at a time; the last column and the bottom rows are what gets lost.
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
    // Standard input belongs to the process and stays open; only a descriptor above it is closed.
    if (fd > STDIN_FILENO) {
        ::close(fd);
    }
    for (int end : stopPipe) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

std::string FrameInput::inputName() const {
    return name == kStandardInput ? std::string("standard input") : name;
}

// Marks the refusal as a fault of the arguments rather than of the input, which gives the run a
// different exit status. It returns false so that callers can return its result directly.
bool FrameInput::refuseCommandLine(std::string& error, const std::string& why) {
    error = why;
    commandLineFault = true;
    return false;
}

// Wakes a `readSome` that waits in poll. The byte is never read back out of the pipe, so each
// later poll sees it too and the stop lasts. For a regular file there is no pipe and nothing
// happens.
void FrameInput::stop() {
    if (stopPipe[1] >= 0) {
        const char wake = 1;
        // A write interrupted by a signal is repeated; otherwise the wake-up would be lost and the
        // reader could wait on.
        while (::write(stopPipe[1], &wake, 1) < 0 && errno == EINTR) {
        }
    }
}

// Makes one successful read, which may bring fewer bytes than asked for. A result of 0 means the
// end of the input, a stop or a failure, and only the failure sets `error`. `size` must not be 0,
// since a read of nothing would be taken for the end.
size_t FrameInput::readSome(uint8_t* data, size_t size, std::string& error) {
    while (!inputEnded) {
        if (pipeLike) {
            // A read on a pipe or terminal can block without limit, so the wait covers the stop
            // pipe as well. The input's hang-up also ends the poll, and the read below then
            // returns 0.
            pollfd waits[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = "cannot read " + inputName() + ": " + std::strerror(errno);
                return 0;
            }
            // Looked at before the input, so a stop wins even when data is waiting. It ends the
            // input for good, without an error.
            if (waits[1].revents != 0) {
                inputEnded = true;
                return 0;
            }
        }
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

// Drops the bytes already consumed, then reads until `size` unread bytes are there or the input
// ends. It returns true in both cases, so callers must look at the buffer's size themselves.
// `error` has to be empty on entry, because any text in it counts as a failure of the read.
bool FrameInput::fillBuffer(size_t size, std::string& error) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bufferStart));
    bufferStart = 0;
    while (buffer.size() < size && !inputEnded) {
        const size_t done = buffer.size();
        buffer.resize(done + kReadAhead);
        // The buffer was enlarged to give the read room; this cuts it back to the bytes that
        // arrived, which is none after a failure.
        buffer.resize(done + readSome(buffer.data() + done, kReadAhead, error));
        if (!error.empty()) {
            return false;
        }
    }
    return true;
}

// Hands out what is left in `buffer` first, to keep the order of the input, then reads straight
// into `data` without a detour through the buffer. Fewer than `size` bytes come back only at the
// end of the input or on a failure.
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

size_t FrameInput::readFrame(std::vector<uint8_t>& target, size_t size, std::string& error) {
    size_t done = 0;
    while (done < size) {
        // A buffer that held a frame before takes the next one whole; a new one grows with
        // what has arrived, so a header that promises more than the input holds costs little.
        const size_t step = std::max(target.size(), std::max(done, kReadAhead));
        // For a new buffer and a frame of 300000 bytes the target grows to 65536, 131072, 262144
        // and then 300000. A target that is already 300000 bytes long gets there in one step.
        const size_t wanted = std::min(size, done + step);
        // The target never shrinks here and may be longer than the frame, so the returned count,
        // not its size, tells how much was read.
        target.resize(std::max(target.size(), wanted));
        const size_t got = readBytes(target.data() + done, wanted - done, error);
        done += got;
        if (done < wanted) {
            break;
        }
    }
    return done;
}

// Gives the line without its line end. If the input is over before the first character, the result
// is true with `ended` set and an empty line; if it ends within the line, the result is false with
// an error.
bool FrameInput::readLine(std::string& line, bool& ended, std::string& error) {
    line.clear();
    ended = false;
    // With <= a line of exactly skMaxLine characters still gets one more pass to find its newline.
    // The limit keeps an input without newlines from being gathered into memory as one line.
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
            // A line of a file that went through a text conversion ends in CR LF.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line += c;
    }
    error = inputName() + " holds a YUV4MPEG2 header line longer than " +
            std::to_string(Y4mHeader::skMaxLine) + " bytes";
    return false;
}

// Decides in this order: a raw extension, then a stream by extension or magic, then a photo by its
// first bytes, and last raw frames because --size was given. The order matters, since the bytes of
// raw frames could happen to look like another format.
bool FrameInput::open(const FilterOptions& options, std::string& note, std::string& error) {
    name = options.input;
    frameLimit = options.frames;
    rawLayout = options.layout;
    struct stat info {};
    if (name == kStandardInput) {
        fd = STDIN_FILENO;
    } else {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open \"" + name + "\": " + std::strerror(errno);
            return false;
        }
    }
    // A folder can be opened for reading, so it has to be turned away here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        error = "not a file: \"" + name + "\"";
        return false;
    }
    // Whatever is not a regular file may make a read wait for its other end, so it gets the pipe
    // that `stop` writes to.
    pipeLike = !S_ISREG(info.st_mode);
    if (pipeLike && ::pipe2(stopPipe, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }

    // The first bytes tell a stream or a photo from raw frames, and an empty input.
    const std::string magic = Y4mHeader::skMagic;
    // Only a peek: `bufferStart` stays at 0 and the opener chosen below reads the same bytes
    // again. Seeking back would not work on a pipe.
    if (!fillBuffer(magic.size(), error)) {
        return false;
    }
    if (buffer.empty()) {
        error = inputName() + " is empty";
        return false;
    }

    bool fixed = false;
    FrameLayout named = FrameLayout::Nv21;
    if (FrameLayouts::fromExtension(name, named, fixed)) {
        // An extension that fixes the layout may not be contradicted by --layout. One that merely
        // suggests a layout gives way to --layout and counts only without it.
        if (fixed && options.layoutGiven && options.layout != named) {
            return refuseCommandLine(error, "--layout " +
                                                std::string(FrameLayouts::name(options.layout)) +
                                                " contradicts the extension of " + name);
        }
        if (fixed || !options.layoutGiven) {
            rawLayout = named;
        }
        return openRaw(options, error);
    }
    // The size is compared first because a short input may have left fewer bytes in the buffer
    // than the magic has.
    if (FrameLayouts::extension(name) == kY4mExtension ||
        (buffer.size() >= magic.size() && std::equal(magic.begin(), magic.end(), buffer.begin()))) {
        return openY4m(options, error);
    }
    if (ImageFile::isPng(buffer.data(), buffer.size()) ||
        ImageFile::isJpeg(buffer.data(), buffer.size())) {
        return openPhoto(options, note, error);
    }
    if (options.sizeGiven) {
        return openRaw(options, error);
    }
    error = inputName() +
            " is neither a PNG or JPEG photo, nor a YUV4MPEG2 stream, nor raw frames (raw frames "
            "take --size WxH)";
    return false;
}

// Expects the picture size in `header` and derives the engine's geometry from it by rounding up. A
// picture of 853x481 becomes 854x482, or 854x484 for YV12, while `header` keeps 853x481.
bool FrameInput::shapeFrames(const FilterOptions& options, INPUT_YUV_TYPE engineLayout,
                             std::string& error) {
    const int width = roundUp(header.width, 2);
    const int height = roundUp(header.height, engineLayout == YV12 ? kYv12Rows : 2);
    int stride = options.stride;
    int scanline = options.scanline;
    // `checkPadding` goes first because it replaces a zero stride or scanline by the real value
    // that `checkGeometry` and `shape` need.
    if (!checkPadding(width, height, stride, scanline, error) ||
        !YuvFrame::checkGeometry(engineLayout, width, height, stride, scanline, error)) {
        commandLineFault = true;
        if (width != header.width || height != header.height) {
            error += " (" + sizeText(header.width, header.height) + " padded to " +
                     sizeText(width, height) + " for the engine)";
        }
        return false;
    }
    shape.layout = engineLayout;
    shape.width = width;
    shape.height = height;
    shape.stride = stride;
    shape.scanline = scanline;
    return true;
}

bool FrameInput::openRaw(const FilterOptions& options, std::string& error) {
    kind = Kind::Raw;
    if (!options.sizeGiven) {
        return refuseCommandLine(error,
                                 inputName() + " is read as raw frames, which need --size WxH");
    }
    // I420 frames are read as tightly packed planes of the picture's own size and converted later;
    // the other layouts are read with their padding, straight into the engine's frame.
    // `frameBytes` below follows the same split.
    planarFrames = rawLayout == FrameLayout::I420;
    const INPUT_YUV_TYPE engineLayout = FrameLayouts::engineLayout(rawLayout);
    if (!planarFrames && (options.width % 2 != 0 || options.height % 2 != 0)) {
        return refuseCommandLine(error, "frame size " + sizeText(options.width, options.height) +
                                            " is odd: " + FrameLayouts::name(rawLayout) +
                                            " frames need an even width and height (i420 "
                                            "frames may have any size)");
    }
    header.width = options.width;
    header.height = options.height;
    if (!shapeFrames(options, engineLayout, error)) {
        return false;
    }
    frameBytes = planarFrames ? YuvFrame::planarSize(header.width, header.height)
                              : YuvFrame::frameSize(shape.stride, shape.scanline);

    struct stat info {};
    // Only a regular file has a length to check in advance, and a leftover is refused before any
    // frame is filtered. From a pipe a partial frame shows up only in `next`.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto length = static_cast<unsigned long long>(info.st_size);
        if (length % frameBytes != 0) {
            error = inputName() + ": " + std::to_string(length) +
                    " bytes are not a whole number of " + FrameLayouts::name(rawLayout) +
                    " frames " +
                    (planarFrames
                         ? sizeText(header.width, header.height)
                         : geometryText(shape.width, shape.height, shape.stride, shape.scanline)) +
                    " of " + std::to_string(frameBytes) + " bytes each (" +
                    std::to_string(length % frameBytes) + " bytes left over)";
            return false;
        }
        frameCount = static_cast<long long>(length / frameBytes);
        // The count is what will be delivered: a file of 100 frames with --frames 10 counts 10.
        if (frameLimit > 0) {
            frameCount = std::min(frameCount, frameLimit);
        }
    }
    header.setRate(options.fpsNumerator, options.fpsDenominator);
    // ffmpeg's planar frames are in video range unless said otherwise; cameras' are not.
    const bool limited = options.rangeGiven ? options.limitedRange : planarFrames;
    header.range = limited ? Y4mHeader::Range::Limited : Y4mHeader::Range::Full;
    return true;
}

// Reads the header line and leaves the input at the first FRAME line. The frames in the stream are
// planar, so --layout only chooses the layout the engine is given.
bool FrameInput::openY4m(const FilterOptions& options, std::string& error) {
    kind = Kind::Y4m;
    planarFrames = true;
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
        return refuseCommandLine(error, "--size is for raw frames; the YUV4MPEG2 header of " +
                                            inputName() + " gives the size");
    }
    if (options.fpsGiven) {
        return refuseCommandLine(error, "--fps is for photos and raw frames; the YUV4MPEG2 "
                                        "header of " +
                                            inputName() + " gives the rate");
    }
    if (options.rangeGiven) {
        const auto given =
            options.limitedRange ? Y4mHeader::Range::Limited : Y4mHeader::Range::Full;
        // A range stated in the header must agree with --range; an unstated one is filled in from
        // it.
        if (header.range != Y4mHeader::Range::Unstated && header.range != given) {
            return refuseCommandLine(
                error,
                "--range contradicts the colour range in the YUV4MPEG2 header of " + inputName());
        }
        header.range = given;
    }
    if (!shapeFrames(options, FrameLayouts::engineLayout(options.layout), error)) {
        error = inputName() + ": " + error;
        return false;
    }
    frameBytes = YuvFrame::planarSize(header.width, header.height);

    // A file whose frames all start with a plain FRAME line tells its length; the frames are
    // still read up to the end of the input, so frame lines with parameters only make the
    // count unknown.
    struct stat info {};
    // The added byte is the newline that ends the marker's line.
    const size_t frameLine = std::strlen(Y4mHeader::skFrameMagic) + 1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_size) > line.size()) {
        // The 1 is the newline after the header line, which `readLine` removed. The test above,
        // that the file is longer than the line, keeps this unsigned subtraction from wrapping
        // round.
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
        return refuseCommandLine(error,
                                 "--size is for raw frames, but " + inputName() + " is a photo");
    }
    if (options.rangeGiven) {
        return refuseCommandLine(error, "--range is for raw frames and streams, but " +
                                            inputName() + " is a photo");
    }
    // The decoder needs the whole file at once, and a size that cannot be reached makes
    // `fillBuffer` read to the end of the input.
    if (!fillBuffer(SIZE_MAX, error)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    // Takes the encoded bytes out of the member, so their memory is released when this method
    // returns instead of being held for the whole run.
    bytes.swap(buffer);
    bufferStart = 0;
    RgbImage image;
    if (!ImageFile::decode(bytes.data(), bytes.size(), image, error)) {
        error = inputName() + ": " + error;
        return false;
    }
    const INPUT_YUV_TYPE layout = FrameLayouts::engineLayout(options.layout);
    // For a photo `shape` holds the converted pixels as well as the geometry, and `next` copies
    // them from there.
    if (!fromPhoto(image, layout, options.stride, options.scanline, shape, note, error)) {
        // A photo large enough for a frame is refused only for the padding asked for.
        commandLineFault = image.width >= 2 && image.height >= (layout == YV12 ? kYv12Rows : 2);
        return false;
    }
    // With --frames 25 the same photo is delivered 25 times; without it, once.
    frameCount = frameLimit > 0 ? frameLimit : 1;
    header.width = shape.width;
    header.height = shape.height;
    header.setRate(options.fpsNumerator, options.fpsDenominator);
    header.range = Y4mHeader::Range::Full;
    return true;
}

// False with an empty `error` is the regular end, false with a text is a failure. `error` is
// cleared first because the read helpers take any text in it for a failure of their own.
bool FrameInput::next(YuvFrame& frame, std::string& error) {
    error.clear();
    // For a stream `frameCount` is only derived from the file's length, so it does not end the
    // reading; --frames and the end of the input do.
    if ((kind != Kind::Y4m && frameCount >= 0 && framesRead >= frameCount) ||
        (frameLimit > 0 && framesRead >= frameLimit)) {
        return false;
    }
    const std::string number = std::to_string(framesRead + 1);
    if (kind == Kind::Photo) {
        // A copy, because the engine filters frames in place and the next repetition must start
        // from the unfiltered photo.
        frame = shape;
        ++framesRead;
        return true;
    }
    if (kind == Kind::Y4m) {
        const std::string marker = Y4mHeader::skFrameMagic;
        if (!fillBuffer(marker.size(), error)) {
            return false;
        }
        // An input that ends exactly between two frames is the regular end of the stream.
        if (buffer.empty()) {
            return false;
        }
        std::string line;
        bool ended = false;
        // The marker is compared before `readLine` runs, so that misplaced picture data is not
        // searched for a newline. The tests stop at the first that fails, and the size test guards
        // the comparison.
        if (buffer.size() < marker.size() ||
            !std::equal(marker.begin(), marker.end(), buffer.begin()) ||
            !readLine(line, ended, error) || !Y4mHeader::isFrameLine(line)) {
            error = inputName() + ": frame " + number + " does not start with a FRAME marker";
            return false;
        }
    }
    std::vector<uint8_t>& target = planarFrames ? planar : frame.bytes;
    const size_t got = readFrame(target, frameBytes, error);
    if (!error.empty()) {
        return false;
    }
    // No bytes at all means that a raw input ended on a frame boundary. In a stream the FRAME line
    // has already promised a picture, so the same case is a partial frame.
    if (got == 0 && kind == Kind::Raw) {
        return false;
    }
    if (got < frameBytes) {
        error = inputName() + " ends in a partial frame " + number + ": " + std::to_string(got) +
                " bytes of " + std::to_string(frameBytes);
        return false;
    }
    ++framesRead;
    // Frames that are not planar already have their data in `frame.bytes`; this sets the geometry
    // to go with it. Planar ones get the padded geometry that `fromPlanar` then fills.
    if (!frame.reshape(shape.layout, shape.width, shape.height, shape.stride, shape.scanline,
                       error)) {
        return false;
    }
    const YuvFrame::RangeMap map =
        limitedRange() ? YuvFrame::RangeMap::Expand : YuvFrame::RangeMap::None;
    if (planarFrames) {
        // Takes the size from `header`, not from `shape`: the planes just read have the picture's
        // own size, while the frame has the rounded one.
        frame.fromPlanar(planar.data(), header.width, header.height, map, 0);
    } else {
        frame.mapRange(map);
    }
    return true;
}

} // namespace karvex::tools
