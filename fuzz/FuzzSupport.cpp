#include "FuzzSupport.h"

#include <android/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace karvex::fuzz {

namespace {

void dropLine(const struct __android_logger_data*, const char*) {}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

void removeTempFolder() {
    ::nftw(tempFolder().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

void silenceEngineLog() {
    __android_log_set_logger(dropLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

std::string textOf(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    return std::string(bytes.c_str());
}

const std::string& tempFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/karvex-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern;
    }();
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
        frame[i] = static_cast<unsigned char>(i * 7 + i / kFrameWidth * 13);
    }
    return frame;
}

} // namespace karvex::fuzz
