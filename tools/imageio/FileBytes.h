#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::tools {

// Whole-file reads and writes for the tools. A write goes through OutputFile: a regular file
// is replaced only once the new content is complete, so a failed run never leaves a
// half-written file behind; links are followed and FIFOs and devices written through.
class FileBytes {
public:
    static bool read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    static bool write(const std::string& path, const uint8_t* data, size_t size,
                      std::string& error);
    static bool write(const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string& error) {
        return write(path, bytes.data(), bytes.size(), error);
    }
};

} // namespace karvex::tools
