#pragma once

#include "sprite/Animation.h"

#include <vector>

namespace sprite {

// The keyframes of one sprite, looped with a period equal to the last keyframe's time. The
// search for the current keyframe resumes where the previous lookup stopped, so a clock that
// moves on by about one keyframe per frame finds its keyframe in a step or two.
class AnimationQueue {
public:
    AnimationQueue(const std::vector<Animation>& keyframes, bool repeat, float maxWidth,
                   float maxHeight);
    virtual ~AnimationQueue();

    // The keyframe current at the time; the last keyframe only ends the cycle and is never
    // returned. An empty queue, a cycle of 0 ms or less and a time before 0 give an invisible
    // keyframe. The reference stays valid as long as the queue.
    const Animation& getAnimationByTime(long long timeInMS);
    void rewind() { m_cursor = 0; }

    // Carried from the sprite; every sprite loops whatever it says.
    bool getRepeat() const { return m_repeat; }
    float getMaxWidth() const { return m_maxWidth; }
    float getMaxHeight() const { return m_maxHeight; }

private:
    std::vector<Animation> m_keyframes;
    int m_cursor = 0;
    bool m_repeat;
    long long m_duration = 0;
    float m_maxWidth;
    float m_maxHeight;
};

} // namespace sprite
