#pragma once

#include <string>
#include <vector>

namespace karvex::test {

struct LogLine {
    int priority;
    std::string text;
};

// The engine's log lines of a test run, at every priority, as the shared log capture keeps
// them (the test main installs it; KARVEX_TEST_ECHO_LOG also prints each line).
class LogRecorder {
public:
    static void install();
    static void clear();
    static std::vector<LogLine> lines();
    // Lines with this exact text (and priority, when given); a trailing newline or space of
    // `text`, as the engine's formats have them, is not part of a logged line.
    static size_t count(const std::string& text, int priority = -1);
    static bool contains(const std::string& text, int priority = -1) {
        return count(text, priority) > 0;
    }
    // Lines whose text starts with the prefix.
    static size_t countPrefix(const std::string& prefix);
};

} // namespace karvex::test
