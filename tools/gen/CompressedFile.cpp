/*
 * Compresses the whole buffer in memory before it opens the file, so a compression failure leaves
 * an existing file untouched.
 */
#include "CompressedFile.h"

#include <zlib.h>

#include <cstdio>

bool writeCompressed(const char* tool, const std::string& path,
                     const std::vector<unsigned char>& raw, int level) {
    // Starts as the worst-case size for the buffer; compress2 then replaces it with the actual
    // length, which the write uses.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) !=
        Z_OK) {
        std::fprintf(stderr, "%s: cannot compress %s\n", tool, path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot create %s\n", tool, path.c_str());
        return false;
    }
    const bool written = std::fwrite(packed.data(), 1, size, file) == size;
    // Closing flushes buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
        return false;
    }
    std::printf("%s: %lu bytes\n", path.c_str(), static_cast<unsigned long>(size));
    return true;
}
