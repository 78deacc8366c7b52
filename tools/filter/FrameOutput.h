#pragma once

#include "filter/FilterOptions.h"
#include "filter/FrameInput.h"
#include "filter/FrameLayout.h"
#include "imageio/OutputFile.h"
#include "imageio/Y4mHeader.h"
#include "imageio/YuvFrame.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace karvex::tools {

// Where the filtered frames go, each to every output given:
// - -o NAME.png, .jpg or .jpeg: one picture per frame, numbered when there is more than one;
// - -o NAME.y4m or -o -: a YUV4MPEG2 stream with the input's size, rate, aspect and range;
// - --raw-out NAME: the raw frames, one after the other, or one file per frame when the name
//   holds a number (%d); - is standard output.
// Frames arrive in the full range the engine works in, at the engine's (even) size; streams
// and raw frames of a video-range input go back to video range, pictures stay in full range;
// pictures, streams and i420 frames are cropped back to the input's own size.
class FrameOutput {
public:
    // Checks every name against the input; nothing is written yet. After a refusal,
    // refusedCommandLine() tells whether the command line was at fault.
    bool check(const FilterOptions& options, const FrameInput& input, std::string& error);
    bool refusedCommandLine() const { return commandLineFault; }
    // Opens the outputs that stay open for the whole run; nothing is written before the first
    // frame. `notes`, when not null, receives a line for every file written.
    bool open(std::FILE* notes, std::string& error);
    // Writes the next frame to every output; the frame's bytes may change on the way.
    bool write(YuvFrame& frame, std::string& error);
    // Makes the outputs final.
    bool finish(std::string& error);
    // True when an output goes to standard output, which then carries nothing else.
    static bool usesStandardOutput(const FilterOptions& options);

private:
    // Whether picture names carry a number: known from the input's length, or, for a stream
    // of unknown length, only once a second frame arrives.
    enum class Numbering { Single, Numbered, Undecided };

    bool refuseCommandLine(std::string& error, const std::string& why);
    bool writePicture(const YuvFrame& frame, std::string& error);
    bool writePictureFile(const std::string& path, const std::vector<uint8_t>& bytes, int width,
                          int height, std::string& error);
    bool writeRaw(YuvFrame& frame, YuvFrame::RangeMap back, std::string& error);
    void note(const std::string& text) const;

    bool commandLineFault = false;
    int streamWidth = 0;
    int streamHeight = 0;
    bool limited = false;
    std::string pictureName;
    bool jpeg = false;
    Numbering numbering = Numbering::Single;
    std::vector<uint8_t> heldPicture; // frame 1's, while the numbering is undecided
    int heldWidth = 0;
    int heldHeight = 0;
    std::string rawName;
    FrameLayout rawLayout = FrameLayout::Nv21;
    bool rawFiles = false; // one raw file per frame
    OutputFile rawStream;
    YuvFrame converted; // a frame in another engine layout, for raw frames
    std::string y4mName;
    std::string y4mHeader;
    OutputFile y4mStream;
    int written = 0;
    std::FILE* notes = nullptr;
    std::vector<uint8_t> planar;
};

} // namespace karvex::tools
