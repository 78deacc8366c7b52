// Any file as the input of karvex-filter: six header bytes choose the file's extension and the
// command line (layout, --layout given, --size given, --range given and which, width, height,
// stride and scanline, each below 256), the rest is the file (a photo, raw frames or a
// YUV4MPEG2 stream; a PNG with its chunk checksums made right). Every frame that loads must
// hold its geometry and convert to RGB and back in it.
#include "FuzzSupport.h"

#include "filter/FrameInput.h"

namespace {

constexpr size_t kHeaderBytes = 6;
const char* const kExtensions[] = {".yuv", ".raw", ".nv21", ".nv12", ".yv12",
                                   ".png", ".jpg", ".NV12", "",      ".y4m"};
const karvex::tools::FrameLayout kLayouts[] = {
    karvex::tools::FrameLayout::Nv21, karvex::tools::FrameLayout::Nv12,
    karvex::tools::FrameLayout::Yv12, karvex::tools::FrameLayout::I420};
constexpr uint8_t kLayoutGiven = 1 << 2;
constexpr uint8_t kSizeGiven = 1 << 3;
constexpr uint8_t kRangeGiven = 1 << 4;
constexpr uint8_t kLimitedRange = 1 << 5;
// Enough frames to cover a stream's frame lines; a photo repeats its frame.
constexpr int kMaxFrames = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using karvex::fuzz::check;
    using namespace karvex::tools;
    if (size < kHeaderBytes) {
        return 0;
    }
    const std::string name =
        std::string("input") + kExtensions[data[0] % (sizeof(kExtensions) / sizeof(*kExtensions))];
    const std::vector<uint8_t> file =
        karvex::fuzz::withPngChecksums(data + kHeaderBytes, size - kHeaderBytes);
    if (!karvex::fuzz::writeTempFile(name, file.data(), file.size())) {
        return 0;
    }
    FilterOptions options;
    options.input = karvex::fuzz::tempFolder() + "/" + name;
    options.layout = kLayouts[data[1] & 3];
    options.layoutGiven = (data[1] & kLayoutGiven) != 0;
    options.sizeGiven = (data[1] & kSizeGiven) != 0;
    options.rangeGiven = (data[1] & kRangeGiven) != 0;
    options.limitedRange = (data[1] & kLimitedRange) != 0;
    options.frames = kMaxFrames;
    options.width = data[2];
    options.height = data[3];
    options.stride = data[4];
    options.scanline = data[5];

    FrameInput input;
    std::string note;
    std::string error;
    if (!input.open(options, note, error)) {
        check(!error.empty(), "a refused input is explained");
        return 0;
    }
    YuvFrame frame;
    while (input.next(frame, error)) {
        check(frame.bytes.size() == YuvFrame::frameSize(frame.stride, frame.scanline),
              "a loaded frame holds its whole geometry");
        check(frame.width == input.geometry().width && frame.height == input.geometry().height,
              "every frame has the input's geometry");
        RgbImage rgb;
        check(frame.toRgb(rgb, error), "a loaded frame converts to RGB");
        YuvFrame again;
        check(again.fromRgb(rgb, frame.layout, frame.stride, frame.scanline, 0, error),
              "its RGB image converts back in the same geometry");
    }
    return 0;
}
