#pragma once

#include "imageio/YuvFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::tools {

// Writes frames as PNG pictures. Converting a frame to RGB and encoding it take far longer than
// rendering it, so that work runs on worker threads, one picture at a time each; the files
// are then written in the order the frames were added.
class PictureWriter {
public:
    // Keeps a copy of the frame for the picture at `path`.
    void add(const YuvFrame& frame, const std::string& path);
    // Encodes every frame added and writes the files. False with the error of the first
    // picture that fails; the pictures before it are written. The writer is empty afterwards.
    bool finish(std::string& error);

private:
    struct Job {
        YuvFrame frame;
        std::string path;
        std::vector<uint8_t> png;
        std::string error;
        bool encoded = false;
    };

    std::vector<Job> jobs;
};

} // namespace karvex::tools
