#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace karvex::tools {

// Whole-file reads and writes for the tools. A write goes to a temporary file in the
// destination's folder that is renamed over the destination only once it is complete, so a
// failed run never leaves a half-written file behind.
class FileBytes {
public:
    static bool read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    static bool writeAtomically(const std::string& path, const uint8_t* data, size_t size,
                                std::string& error);
    static bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                std::string& error) {
        return writeAtomically(path, bytes.data(), bytes.size(), error);
    }
};

} // namespace karvex::tools
