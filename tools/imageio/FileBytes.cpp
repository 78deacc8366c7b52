/*
 * Loads a whole file into memory and stores a byte range as a file, reporting failure as a message
 * for the caller.
 */
#include "imageio/FileBytes.h"

#include "imageio/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvex::tools {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

} // namespace

bool FileBytes::read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot open", path);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file: \"" + path + "\"";
        ::close(fd);
        return false;
    }
    // The size is taken once, so bytes appended later are not read, and an empty file gives an
    // empty vector.
    std::vector<uint8_t> content(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
        // An interrupted read leaves done as it was, so the same range is asked for again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got == 0 ? "file shrank while reading \"" + path + "\""
                             : systemError("cannot read", path);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    // The caller's vector changes only here; a failed read leaves its old content.
    bytes = std::move(content);
    return true;
}

bool FileBytes::write(const std::string& path, const uint8_t* data, size_t size,
                      std::string& error) {
    OutputFile output;
    // The chain stops at the first failure. Without a commit, the destructor of output discards
    // the temporary file.
    return output.open(path, error) && output.write(data, size, error) && output.commit(error);
}

} // namespace karvex::tools
