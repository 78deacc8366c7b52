/*
 * One mutex guards the frames and the closed flag, and one condition variable signals every change
 * to them, so pushing and popping threads wake together and each rechecks its own condition.
 */
#include "filter/FrameQueue.h"

namespace karvex::tools {

bool FrameQueue::push(YuvFrame&& frame) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return closed || frames.size() < capacity; });
    if (closed) {
        return false;
    }
    frames.push_back(std::move(frame));
    changed.notify_all();
    return true;
}

bool FrameQueue::pop(YuvFrame& frame) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return closed || !frames.empty(); });
    // Closing alone does not end popping: frames still queued after close() are handed out first.
    if (frames.empty()) {
        return false;
    }
    frame = std::move(frames.front());
    frames.pop_front();
    changed.notify_all();
    return true;
}

void FrameQueue::close() {
    const std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    changed.notify_all();
}

void FrameQueue::cancel() {
    const std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    frames.clear();
    changed.notify_all();
}

} // namespace karvex::tools
