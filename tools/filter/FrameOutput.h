#pragma once

#include "filter/FilterOptions.h"
#include "filter/FrameInput.h"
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
// - --raw-out NAME: the raw frames in the engine layout, one after the other, or one file per
//   frame when the name holds a number (%d); - is standard output.
// Frames arrive in the full range the engine works in; streams and raw frames of a
// video-range input go back to video range, pictures stay in full range.
class FrameOutput {
public:
    // Checks every name against the input and opens the streams. `notes`, when not null,
    // receives a line for every file written.
    bool open(const FilterOptions& options, const FrameInput& input, std::FILE* notes,
              std::string& error);
    bool write(const YuvFrame& frame, std::string& error);
    // Makes the streams final.
    bool finish(std::string& error);
    // True when an output goes to standard output, which then carries nothing else.
    static bool usesStandardOutput(const FilterOptions& options);

private:
    bool writePicture(const YuvFrame& frame, const std::string& path, std::string& error);
    void note(const std::string& text) const;

    std::string pictureName;
    bool jpeg = false;
    bool numbered = false;
    std::string rawName;
    bool rawFiles = false; // one raw file per frame
    OutputFile rawStream;
    OutputFile y4mStream;
    std::string y4mName;
    bool limited = false;
    int written = 0;
    std::FILE* notes = nullptr;
    std::vector<uint8_t> planar;
};

} // namespace karvex::tools
