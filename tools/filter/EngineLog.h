#pragma once

#include <cstddef>
#include <string>

namespace karvex::tools {

// What the tool keeps of the engine's log, which reaches it through the shared log capture:
// the number of error lines and the version banner; with `echo` each line is printed to
// stderr as it arrives. The reasons of refused calls come from the engine's call status.
class EngineLog {
public:
    static void install(bool echoLines);
    // Error lines logged so far.
    static size_t errorCount();
    // The engine's version banner, once it has logged it, or the empty text.
    static std::string banner();
};

} // namespace karvex::tools
