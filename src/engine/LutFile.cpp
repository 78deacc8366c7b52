#include "engine/LutFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The length of the regular file behind the descriptor; 0 for anything else (a directory, a
// FIFO, a device), for an empty file and for one longer than a memory block can hold.
unsigned int regularFileLength(int descriptor) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1 ||
        static_cast<uint64_t>(status.st_size) > std::numeric_limits<unsigned int>::max()) {
        return 0;
    }
    return static_cast<unsigned int>(status.st_size);
}

// The whole file in one block, or an empty pointer when it cannot be allocated.
std::shared_ptr<MemoryBlock> readWhole(int descriptor, unsigned int length) {
    auto block = std::make_shared<MemoryBlock>(length);
    if (!block->data) {
        return nullptr;
    }
    unsigned int filled = 0;
    while (filled < block->size) {
        const ssize_t read = ::read(descriptor, block->data + filled, block->size - filled);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        filled += static_cast<unsigned int>(read);
    }
    return block;
}

} // namespace

bool LutFile::isFileName(const char* id) {
    return std::strchr(id, '/') == nullptr && std::strcmp(id, ".") != 0 &&
           std::strcmp(id, "..") != 0;
}

// The single-precision cube root is corrected to the largest n with n^3 entries in the file,
// so no upload reads past it.
int LutFile::edgeLength(uint64_t length) {
    const uint64_t count = length / 4;
    uint64_t n = static_cast<uint64_t>(powf(static_cast<float>(count), 0.33333334f));
    while (n > 0 && n * n * n > count) {
        --n;
    }
    while ((n + 1) * (n + 1) * (n + 1) <= count) {
        ++n;
    }
    return static_cast<int>(n);
}

bool LutFile::fitsTexture(int edge, int largestTexture) {
    return largestTexture <= 0 || static_cast<int64_t>(edge) * edge <= largestTexture;
}

LutFile::Outcome LutFile::read(const std::string& path, int largestTexture) {
    block.reset();
    n = 0;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return Outcome::kMissing;
    }
    const unsigned int length = regularFileLength(descriptor);
    const int edge = edgeLength(length);
    if (length > 0 && fitsTexture(edge, largestTexture)) {
        block = readWhole(descriptor, length);
        n = edge;
    }
    ::close(descriptor);
    return block ? Outcome::kRead : Outcome::kUnreadable;
}
