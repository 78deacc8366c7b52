/*
 * Gives the fuzz targets their common ground: input shaping, a private folder for files, a fatal
 * invariant check and one engine for the process. The folder and the engine are function-local
 * statics, built on first use and shared by all later inputs, so engine state carries over from
 * one input to the next. File targets write through writeTempFile, which creates the folder on
 * demand, while GL targets pair sharedEngine with a gradientFrame of matching size.
 */
#include "FuzzSupport.h"

#include "KarvexRender.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace karvex::fuzz {

namespace {

void dropLine(int, const char*, const char*, void*) {}

// Called by nftw for each entry; a non-zero result, here a failed removal, stops the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Length, type and checksum of a chunk, four bytes each.
constexpr size_t kChunkFieldBytes = 4;

uint32_t readBigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// FTW_DEPTH reports a folder after its contents, so it is already empty when removed, and FTW_PHYS
// keeps the walk from following symbolic links out of the folder.
void removeTempFolder() {
    ::nftw(tempFolder().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

void silenceEngineLog() {
    KarvexRender::setLogCallback(dropLine, nullptr);
}

std::string textOf(const uint8_t* data, size_t size) {
    // The sized copy supplies the terminator that the raw input lacks, so c_str() can be scanned
    // for its first zero byte.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    return std::string(bytes.c_str());
}

std::vector<uint8_t> withPngChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    // The size is tested first, so memcmp never reads beyond a short input.
    if (size < sizeof(kPngSignature) || std::memcmp(data, kPngSignature, sizeof(kPngSignature))) {
        return bytes;
    }
    size_t at = sizeof(kPngSignature);
    // At least 12 bytes must remain, the size of a chunk with an empty body; at never passes size,
    // so the subtraction cannot wrap.
    while (size - at >= 3 * kChunkFieldBytes) {
        const size_t length = readBigEndian(&bytes[at]);
        // Comparing against the bytes left avoids adding to a length taken from the input. A chunk
        // that runs past the end stops the walk and keeps its bytes.
        if (length > size - at - 3 * kChunkFieldBytes) {
            break;
        }
        // The checksum covers the type and the body.
        const size_t covered = kChunkFieldBytes + length;
        const uLong crc = crc32(0L, &bytes[at + kChunkFieldBytes], static_cast<uInt>(covered));
        uint8_t* field = &bytes[at + kChunkFieldBytes + covered];
        for (int i = 0; i < 4; ++i) {
            field[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        }
        // The type is already in covered, leaving the length and checksum fields to add: a 13-byte
        // body gives covered 17 and a step of 25.
        at += covered + 2 * kChunkFieldBytes;
    }
    return bytes;
}

const std::string& tempFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/karvex-fuzz-XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern;
    }();
    // Registered after folder is constructed, so at exit the handler runs before that string is
    // destroyed and can still read the path.
    static const bool removed = std::atexit(removeTempFolder) == 0;
    (void)removed;
    return folder;
}

bool writeTempFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = tempFolder() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < size) {
        // write may accept fewer bytes than asked, so the loop goes on from what was taken.
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return ::close(fd) == 0;
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

KarvexRenderInternal& sharedEngine() {
    // Never destroyed: the process ends with the engine's context still alive, as the fuzzer
    // may stop in the middle of any input.
    static KarvexRenderInternal* engine = [] {
        auto* created = new KarvexRenderInternal();
        created->init(true);
        created->setYUVsize(kFrameWidth, kFrameHeight, kFrameWidth, kFrameHeight, NV21);
        return created;
    }();
    return *engine;
}

std::vector<unsigned char> gradientFrame() {
    std::vector<unsigned char> frame(size_t(kFrameWidth) * kFrameHeight * 3 / 2);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The sum wraps at 256: index 17 gives 119 + 13 = 132, while index 40 gives 280 + 26 =
        // 306, stored as 50.
        frame[i] = static_cast<unsigned char>(i * 7 + i / kFrameWidth * 13);
    }
    return frame;
}

} // namespace karvex::fuzz
