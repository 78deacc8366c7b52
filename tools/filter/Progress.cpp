/*
 * Counts finished frames and writes a status line when enough time has passed since the last one.
 * finish() writes the closing state regardless of the interval, and the destructor calls it in
 * case the owner did not.
 */
#include "filter/Progress.h"

#include <cmath>
#include <unistd.h>

namespace karvex::tools {

namespace {

constexpr std::chrono::milliseconds kTerminalInterval{250};
constexpr std::chrono::milliseconds kLineInterval{1000};
constexpr int kSecondsPerMinute = 60;
// Erases the rest of the terminal line.
const char kClearToEnd[] = "\033[K";

std::string duration(double seconds) {
    // Rounding before the split turns 59.6 seconds into 1:00 and not 0:60. Minutes run on past an
    // hour: 3725 seconds give 62:05.
    const long long whole = std::llround(seconds);
    const long long minutes = whole / kSecondsPerMinute;
    const long long rest = whole % kSecondsPerMinute;
    return std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

} // namespace

Progress::Progress(bool shown, bool inPlace, long long total)
    : shown(shown), inPlace(inPlace), total(total), start(Clock::now()), lastShown(start) {}

Progress::~Progress() {
    finish();
}

bool Progress::onTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool Progress::wanted(bool forced, bool quiet) {
    return !quiet && (forced || onTerminal());
}

std::string Progress::line() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double fps = seconds > 0.0 ? double(done) / seconds : 0.0;
    char rate[32];
    std::snprintf(rate, sizeof(rate), "%.1f", fps);
    std::string text = "karvex-filter: " + std::to_string(done) +
                       (total >= 0 ? " of " + std::to_string(total) : std::string()) + " frames, " +
                       rate + " fps";
    // Uses the average rate since the start: 30 of 120 frames at 15 fps leave 90 / 15 = 6 seconds,
    // shown as 0:06. A rate of 0 would divide by zero.
    if (total >= 0 && fps > 0.0 && done < total) {
        text += ", " + duration(double(total - done) / fps) + " left";
    }
    return text;
}

void Progress::show() {
    if (inPlace) {
        // Returning to the line start overwrites the old text, and the clearing code removes what
        // a longer line left behind.
        std::fprintf(stderr, "\r%s%s", line().c_str(), kClearToEnd);
    } else {
        std::fprintf(stderr, "%s\n", line().c_str());
    }
    std::fflush(stderr);
    lastShown = Clock::now();
}

void Progress::frameDone() {
    ++done;
    if (shown && Clock::now() - lastShown >= (inPlace ? kTerminalInterval : kLineInterval)) {
        show();
    }
}

void Progress::finish() {
    if (!shown || finished) {
        return;
    }
    finished = true;
    show();
    if (inPlace) {
        std::fputc('\n', stderr);
    }
}

} // namespace karvex::tools
