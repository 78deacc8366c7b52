#pragma once

#include <cstddef>
#include <string>

namespace karvex::tools {

// Catches the engine's Android log lines. Every line is kept, so the tool can find the
// version banner and the lines that tell a failed filter selection; with `echo` each line is
// printed to stderr as it arrives.
class EngineLog {
public:
    struct Line {
        int priority;
        std::string text; // without trailing white space
    };

    static void install(bool echo);
    // Lines caught so far.
    static size_t size();
    // The first line from number `from` on that starts with `prefix`, or the empty text.
    static std::string find(const std::string& prefix, size_t from = 0);
    static size_t countAtLeast(int priority);
    // The first line from number `from` on of at least `priority`, or the empty text.
    static std::string firstAtLeast(int priority, size_t from);
};

} // namespace karvex::tools
