#pragma once

#include <string>
#include <vector>

namespace karvex::test {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Every line the engine writes to the Android log during a test run is recorded here
// (the test main installs the recorder with the minimum priority lowered to verbose).
class LogRecorder {
public:
    static void install();
    static void clear();
    static std::vector<LogLine> lines();
    // Lines with this exact text (and priority, when given).
    static size_t count(const std::string& text, int priority = -1);
    static bool contains(const std::string& text, int priority = -1) {
        return count(text, priority) > 0;
    }
    // Lines whose text starts with the prefix.
    static size_t countPrefix(const std::string& prefix);
};

} // namespace karvex::test
