#pragma once

#include "filter/FilterOptions.h"
#include "filter/FrameLayout.h"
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
//   nv21, nv12 and yv12 frames as they are, i420 frames converted to nv21;
// - a YUV4MPEG2 stream, each frame converted from planar 4:2:0 to the chosen layout.
// Streams and i420 frames of an odd size become frames of an even size for the engine (yv12: a
// height that is a multiple of 4), their last column and rows repeated; stream() keeps their
// own size. Limited-range frames arrive expanded to full range.
// Everything that can be checked before the first frame (the geometry, a file that does not
// hold whole frames, an empty input) is checked by open(); buffers grow only as data arrives.
class FrameInput {
public:
    FrameInput() = default;
    ~FrameInput();
    FrameInput(const FrameInput&) = delete;
    FrameInput& operator=(const FrameInput&) = delete;

    // `note` receives a remark for the user (a cropped photo), or stays empty. After a
    // refusal, refusedCommandLine() tells whether the command line was at fault.
    bool open(const FilterOptions& options, std::string& note, std::string& error);
    bool refusedCommandLine() const { return commandLineFault; }
    // The next frame, reusing the frame's buffer; false at the end of the input, or with
    // `error` set when the input is broken (a partial frame). It may run on a thread of its
    // own once open() has returned.
    bool next(YuvFrame& frame, std::string& error);
    // From any thread: a read waiting for a pipe gives up, and the input ends.
    void stop();

    // The geometry of every frame the engine gets (its bytes are the first frame of a photo).
    const YuvFrame& geometry() const { return shape; }
    // The stream's description: the header of a YUV4MPEG2 input, one made from the options
    // for the others: its own size, rate and range.
    const Y4mHeader& stream() const { return header; }
    bool limitedRange() const { return header.range != Y4mHeader::Range::Full; }
    // The layout of raw frames: the input's own, or --layout, or nv21.
    FrameLayout layout() const { return rawLayout; }
    // The number of frames, or -1 when only the end of the input tells (a stream on a pipe, a
    // stream whose frame lines carry parameters).
    long long total() const { return frameCount; }

    // A photo as a frame: odd sizes lose their last column or row (YV12 needs a height that is
    // a multiple of 4); stride and scanline 0 mean the cropped width and height.
    static bool fromPhoto(const RgbImage& photo, INPUT_YUV_TYPE layout, int stride, int scanline,
                          YuvFrame& frame, std::string& note, std::string& error);

private:
    enum class Kind { Photo, Raw, Y4m };

    bool openRaw(const FilterOptions& options, std::string& error);
    bool openY4m(const FilterOptions& options, std::string& error);
    bool openPhoto(const FilterOptions& options, std::string& note, std::string& error);
    // The engine's frame for frames of the stream's size: padded to what the layout needs,
    // with the stride and scanline of the options.
    bool shapeFrames(const FilterOptions& options, INPUT_YUV_TYPE engineLayout, std::string& error);
    bool refuseCommandLine(std::string& error, const std::string& why);
    bool readLine(std::string& line, bool& ended, std::string& error);
    // One read of the input: what it has now, up to `size` bytes; 0 at its end.
    size_t readSome(uint8_t* data, size_t size, std::string& error);
    // Reads ahead until the buffer holds `size` bytes or the input ends.
    bool fillBuffer(size_t size, std::string& error);
    // Reads up to `size` bytes; fewer only at the end of the input.
    size_t readBytes(uint8_t* data, size_t size, std::string& error);
    // Reads up to `size` bytes into `target`, which grows with the data as it arrives.
    size_t readFrame(std::vector<uint8_t>& target, size_t size, std::string& error);
    std::string inputName() const;

    Kind kind = Kind::Photo;
    int fd = -1;
    bool pipeLike = false; // reads may wait, so stop() must reach them
    int stopPipe[2] = {-1, -1};
    bool commandLineFault = false;
    std::string name;
    FrameLayout rawLayout = FrameLayout::Nv21;
    bool planarFrames = false; // frames arrive as planar 4:2:0 and are converted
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
