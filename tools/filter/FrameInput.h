#pragma once

#include "filter/FilterOptions.h"
#include "imageio/ImageFile.h"
#include "imageio/YuvFrame.h"

#include <string>

namespace karvex::tools {

// Turns the tool's input into the frame the engine receives: a photo converted to the chosen
// YUV layout, or a raw frame file of the given geometry.
class FrameInput {
public:
    // `note` receives a remark for the user (a cropped photo), or stays empty.
    static bool load(const FilterOptions& options, YuvFrame& frame, std::string& note,
                     std::string& error);
    // A photo as a frame: odd sizes lose their last column or row (YV12 needs a height that is
    // a multiple of 4); stride and scanline 0 mean the cropped width and height.
    static bool fromPhoto(const RgbImage& photo, INPUT_YUV_TYPE layout, int stride, int scanline,
                          YuvFrame& frame, std::string& note, std::string& error);
    // Checks a frame size given by the user: both even and above zero.
    static bool checkSize(int width, int height, std::string& error);
};

} // namespace karvex::tools
