#pragma once

namespace karvex {

// A frame's presentation time, as a caller hands it to KarvexRender::setFrameTime: microseconds,
// negative for a frame without one. The sprite timeline and the glitch cadence count it in
// milliseconds, the nearest one (halves upward), so that a time a fraction of a microsecond
// early, as some sources give it, counts as the intended one.
inline long long nearestMillisecond(long long presentationTimeUs) {
    constexpr long long kMicrosecondsPerMillisecond = 1000;
    return presentationTimeUs / kMicrosecondsPerMillisecond +
           (presentationTimeUs % kMicrosecondsPerMillisecond >= kMicrosecondsPerMillisecond / 2
                ? 1
                : 0);
}

} // namespace karvex
