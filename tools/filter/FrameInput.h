#pragma once

#include "filter/FilterOptions.h"
#include "imageio/ImageFile.h"
#include "imageio/Y4mHeader.h"
#include "imageio/YuvFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::tools {

// The tool's input as the frames the engine receives, read one at a time from a file or from
// standard input ("-"):
// - a PNG or JPEG photo, converted to the chosen YUV layout, as one frame or --frames copies;
// - raw frames of the given geometry, one after the other (a file of N frames is N frames);
// - a YUV4MPEG2 stream, each frame converted from planar 4:2:0 to the chosen layout.
// Everything that can be checked before the first frame (the geometry, a file that does not
// hold whole frames) is checked by open().
class FrameInput {
public:
    FrameInput() = default;
    ~FrameInput();
    FrameInput(const FrameInput&) = delete;
    FrameInput& operator=(const FrameInput&) = delete;

    // `note` receives a remark for the user (a cropped photo), or stays empty.
    bool open(const FilterOptions& options, std::string& note, std::string& error);
    // The next frame; false at the end of the input, or with `error` set when the input is
    // broken (a partial frame).
    bool next(YuvFrame& frame, std::string& error);

    // The geometry of every frame (its bytes are the first frame of a photo).
    const YuvFrame& geometry() const { return shape; }
    // The stream's description: the header of a YUV4MPEG2 input, one made from the options
    // for the others. Its range tells whether the frames are in video range.
    const Y4mHeader& stream() const { return header; }
    bool limitedRange() const { return header.range == Y4mHeader::Range::Limited; }
    // The number of frames, or -1 when only the end of the input tells (a stream on a pipe, a
    // stream whose frame lines carry parameters).
    long long total() const { return frameCount; }

    // A photo as a frame: odd sizes lose their last column or row (YV12 needs a height that is
    // a multiple of 4); stride and scanline 0 mean the cropped width and height.
    static bool fromPhoto(const RgbImage& photo, INPUT_YUV_TYPE layout, int stride, int scanline,
                          YuvFrame& frame, std::string& note, std::string& error);
    // Checks a frame size given by the user: both even and above zero.
    static bool checkSize(int width, int height, std::string& error);

private:
    enum class Kind { Photo, Raw, Y4m };

    bool openRaw(const FilterOptions& options, INPUT_YUV_TYPE layout, std::string& error);
    bool openY4m(const FilterOptions& options, std::string& error);
    bool openPhoto(const FilterOptions& options, std::string& note, std::string& error);
    bool readLine(std::string& line, bool& ended, std::string& error);
    // One read of the input: what it has now, up to `size` bytes; 0 at its end.
    size_t readSome(uint8_t* data, size_t size, std::string& error);
    // Reads ahead until the buffer holds `size` bytes or the input ends.
    bool fillBuffer(size_t size, std::string& error);
    // Reads up to `size` bytes; fewer only at the end of the input.
    size_t readBytes(uint8_t* data, size_t size, std::string& error);
    std::string inputName() const;

    Kind kind = Kind::Photo;
    int fd = -1;
    std::string name;
    YuvFrame shape;
    Y4mHeader header;
    long long frameCount = -1;
    long long framesRead = 0;
    long long frameLimit = 0; // 0: no limit
    size_t frameBytes = 0;
    // Read-ahead of the input, from `bufferStart` to its end.
    std::vector<uint8_t> buffer;
    size_t bufferStart = 0;
    bool inputEnded = false;
    std::vector<uint8_t> planar;
};

} // namespace karvex::tools
