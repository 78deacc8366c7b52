#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace karvex::tools {

// The progress of a run on standard error: frames done, frames per second and, when the
// total is known, the time left. On a terminal the line is rewritten in place; elsewhere
// (when asked for with --progress) each update is a line of its own, at most one a second.
class Progress {
public:
    // `total` is the number of frames, or -1 when unknown.
    Progress(bool shown, bool inPlace, long long total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void frameDone();
    // Writes the last state and ends the line; later calls do nothing.
    void finish();

    // Whether a run shows progress: forced, silenced, or when standard error is a terminal.
    static bool wanted(bool forced, bool quiet);
    static bool onTerminal();

private:
    using Clock = std::chrono::steady_clock;

    std::string line() const;
    void show();

    bool shown;
    bool inPlace;
    long long total;
    long long done = 0;
    Clock::time_point start;
    Clock::time_point lastShown;
    bool finished = false;
};

} // namespace karvex::tools
