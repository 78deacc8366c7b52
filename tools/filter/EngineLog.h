#pragma once

#include <cstddef>
#include <string>

namespace karvex::tools {

// The engine's log lines, as the shared log capture keeps them (the most recent ones), so the
// tool can find the version banner and the lines that tell a failed filter selection; with
// `echo` each line is printed to stderr as it arrives. Line numbers count every line taken.
class EngineLog {
public:
    struct Line {
        int priority;
        std::string text; // without trailing white space
    };

    static void install(bool echoLines);
    // Lines caught so far.
    static size_t size();
    // The first line from number `from` on that starts with `prefix`, or the empty text.
    static std::string find(const std::string& prefix, size_t from = 0);
    static size_t countAtLeast(int priority);
    // The first line from number `from` on of at least `priority`, or the empty text.
    static std::string firstAtLeast(int priority, size_t from);
};

} // namespace karvex::tools
