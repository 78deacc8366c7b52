#include "sprite/AnimationQueue.h"

namespace sprite {

namespace {

// What a sprite shows when its queue cannot answer: a default keyframe, which is invisible.
const Animation& hiddenKeyframe() {
    static const Animation hidden;
    return hidden;
}

} // namespace

AnimationQueue::AnimationQueue(const std::vector<Animation>& keyframes, bool repeat, float maxWidth,
                               float maxHeight)
    : m_repeat(repeat), m_maxWidth(maxWidth), m_maxHeight(maxHeight) {
    if (keyframes.empty()) {
        return;
    }
    // The queue must start at time 0 or earlier; until the first keyframe the sprite is hidden.
    if (keyframes.front().getTimeInMS() >= 1) {
        m_keyframes.emplace_back();
    }
    m_keyframes.insert(m_keyframes.end(), keyframes.begin(), keyframes.end());
    m_duration = m_keyframes.back().getTimeInMS();
}

AnimationQueue::~AnimationQueue() = default;

const Animation& AnimationQueue::getAnimationByTime(long long timeInMS) {
    // A queue of one keyframe holds it whatever the time (its time is 0 or earlier).
    if (m_keyframes.size() == 1) {
        return m_keyframes.front();
    }
    if (m_keyframes.empty() || m_duration <= 0 || timeInMS < 0) {
        return hiddenKeyframe();
    }
    const long long position = timeInMS % m_duration;
    const int pairs = static_cast<int>(m_keyframes.size()) - 1;
    // With the first time at most 0 and the last one above the position, some neighbouring
    // pair brackets it, so one pass over the pairs always finds it.
    for (int step = 0; step < pairs; ++step) {
        const Animation& keyframe = m_keyframes[m_cursor];
        if (keyframe.getTimeInMS() <= position &&
            position < m_keyframes[m_cursor + 1].getTimeInMS()) {
            return keyframe;
        }
        m_cursor = (m_cursor + 1) % pairs;
    }
    return hiddenKeyframe();
}

} // namespace sprite
