#pragma once

#include "imageio/YuvFrame.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace karvex::tools {

// A bounded hand-over of frames from one thread to another, in order. close() ends it once
// the frames in it are taken; cancel() ends it at once, dropping them.
class FrameQueue {
public:
    explicit FrameQueue(size_t capacity) : capacity(capacity) {}

    // Waits while the queue is full; false when it has ended.
    bool push(YuvFrame&& frame);
    // Waits while the queue is empty; false when it has ended and holds nothing.
    bool pop(YuvFrame& frame);
    void close();
    void cancel();

private:
    const size_t capacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<YuvFrame> frames;
    bool closed = false;
};

} // namespace karvex::tools
