#pragma once

#include <string>

namespace karvex::tools {

// File names of a numbered frame sequence. A name may hold one number conversion, %d or a
// zero-padded %0Nd ("%%" stands for a percent sign); a numbered name without one gets the
// number as "-0001" before its extension.
class SequenceName {
public:
    static bool check(const std::string& name, std::string& error);
    static bool hasNumber(const std::string& name);
    // The name of frame `number`, or `name` itself (with "%%" undone) when not `numbered`.
    static std::string format(const std::string& name, int number, bool numbered);
};

} // namespace karvex::tools
