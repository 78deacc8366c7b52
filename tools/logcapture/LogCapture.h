#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace karvex {

// Takes the engine's log lines for the whole process (through KarvexRender::setLogCallback)
// and keeps the most recent ones for the program to look through; each line can also be
// passed on as it arrives (to standard error, a debug category). The filter tool, the
// GStreamer element and the tests share it. It keeps at most kCapacity lines, so a long
// stream does not make it grow.
class LogCapture {
public:
    static constexpr size_t kCapacity = 4096;

    struct Line {
        uint64_t number; // counts every line taken since install, kept or not
        int priority;
        std::string text;
    };
    using Forward = void (*)(int priority, const char* text, void* data);

    // Replaces any earlier install; `forward`, when given, receives each line first.
    static void install(Forward forward = nullptr, void* data = nullptr);
    // Forgets the kept lines; the numbering goes on.
    static void clear();
    // The number the next line will get: a position for since().
    static uint64_t next();
    // The kept lines numbered `from` or later, oldest first.
    static std::vector<Line> since(uint64_t from);
};

} // namespace karvex
