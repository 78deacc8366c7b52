#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace karvex::test {

// A folder of its own in the system's temporary folder ($TMPDIR, else /tmp) for the files of a
// test or a suite (lookup tables, frames, pictures), removed with everything in it at the end.
// A folder or a file that cannot be made fails the test, or the suite, that asked for it.
class TempFolder {
public:
    TempFolder() {
        std::error_code failure;
        const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
        if (failure) {
            ADD_FAILURE() << "no temporary folder: " << failure.message();
            return;
        }
        std::string pattern = (base / "karvex-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a folder in " << base << ": " << std::strerror(errno);
            return;
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool valid() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    // Writes the bytes into the folder's file `name` and returns its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = file(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!valid() || !out) {
            ADD_FAILURE() << "cannot write " << path;
        }
        return path;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    }

private:
    std::string m_path;
};

} // namespace karvex::test
