#include "sprite/AnimationQueue.h"

#include <gtest/gtest.h>

#include <vector>

using sprite::Animation;
using sprite::AnimationQueue;

namespace {

// Keyframes are told apart by their identifier; the filler the queue adds has identifier 0.
Animation keyframe(int animationId, int timeInMS, bool visible = true) {
    Animation k;
    k.setAnimationId(animationId);
    k.setTimeInMS(timeInMS);
    k.setVisible(visible);
    return k;
}

struct Lookup {
    long long timeInMS;
    int animationId;
};

void expectLookups(AnimationQueue& queue, const std::vector<Lookup>& lookups) {
    for (const Lookup& lookup : lookups) {
        EXPECT_EQ(lookup.animationId, queue.getAnimationByTime(lookup.timeInMS).getAnimationId())
            << "at " << lookup.timeInMS << " ms";
    }
}

} // namespace

TEST(AnimationQueueTest, KeyframesAreStepsAndTheCycleWraps) {
    AnimationQueue queue({keyframe(1, 500), keyframe(2, 1200, false)}, true, 0.1f, 0.2f);
    EXPECT_TRUE(queue.getRepeat());
    EXPECT_FLOAT_EQ(0.1f, queue.getMaxWidth());
    EXPECT_FLOAT_EQ(0.2f, queue.getMaxHeight());

    // Before 500 ms the invisible filler holds; the last keyframe only ends the cycle.
    expectLookups(
        queue, {{0, 0}, {499, 0}, {500, 1}, {1199, 1}, {1200, 0}, {1700, 1}, {2399, 1}, {2400, 0}});
    EXPECT_FALSE(queue.getAnimationByTime(0).isVisible());
    EXPECT_TRUE(queue.getAnimationByTime(600).isVisible());
}

TEST(AnimationQueueTest, LookupFindsKeyframeWhicheverWayTimeJumps) {
    std::vector<Animation> keyframes;
    for (int i = 0; i <= 10; ++i) {
        keyframes.push_back(keyframe(i + 1, 100 * i));
    }
    AnimationQueue queue(keyframes, false, 1.0f, 1.0f);
    // Forwards, then back after the cycle wrapped (the cursor walks round the end), then far
    // ahead, backwards within the cycle and after a rewind.
    expectLookups(queue, {{50, 1},
                          {150, 2},
                          {950, 10},
                          {1020, 1},
                          {1990, 10},
                          {1310, 4},
                          {1300, 4},
                          {1299, 3},
                          {999, 10}});
    queue.rewind();
    expectLookups(queue, {{0, 1}, {750, 8}});
}

TEST(AnimationQueueTest, EqualTimesBracketNothing) {
    AnimationQueue queue({keyframe(1, 0), keyframe(2, 100), keyframe(3, 100), keyframe(4, 200)},
                         false, 1.0f, 1.0f);
    expectLookups(queue, {{99, 1}, {100, 3}, {199, 3}, {200, 1}});
}

TEST(AnimationQueueTest, SingleKeyframeAfterZeroShowsOnlyTheFiller) {
    AnimationQueue queue({keyframe(1, 300)}, false, 1.0f, 1.0f);
    expectLookups(queue, {{0, 0}, {299, 0}, {300, 0}, {450, 0}});
    EXPECT_FALSE(queue.getAnimationByTime(299).isVisible());
}

TEST(AnimationQueueTest, QueueOfOneKeyframeReturnsItForEveryTime) {
    // A keyframe at 0 ms or earlier gets no filler; its cycle of 0 or less never matters.
    for (int timeInMS : {0, -40}) {
        AnimationQueue queue({keyframe(7, timeInMS)}, false, 1.0f, 1.0f);
        expectLookups(queue, {{0, 7}, {1, 7}, {123456789, 7}, {-5, 7}});
        EXPECT_TRUE(queue.getAnimationByTime(10).isVisible());
    }
}

TEST(AnimationQueueTest, UnanswerableLookupsGiveAHiddenKeyframe) {
    struct Case {
        const char* name;
        std::vector<Animation> keyframes;
        long long timeInMS;
    };
    const Case cases[] = {
        {"empty queue", {}, 0},
        {"empty queue, later", {}, 1000},
        {"cycle of 0", {keyframe(1, 0), keyframe(2, 0)}, 5},
        {"cycle of 0 at 0", {keyframe(1, -10), keyframe(2, 0)}, 0},
        // Without the guard this search would never end: nothing brackets 0 <= r < 50.
        {"negative cycle", {keyframe(1, -100), keyframe(2, -50)}, 30},
        {"negative time", {keyframe(1, 0), keyframe(2, 100), keyframe(3, 200)}, -1},
        {"most negative time", {keyframe(1, 0), keyframe(2, 100)}, -9223372036854775807LL - 1},
    };
    for (const Case& c : cases) {
        AnimationQueue queue(c.keyframes, true, 1.0f, 1.0f);
        const Animation& shown = queue.getAnimationByTime(c.timeInMS);
        EXPECT_FALSE(shown.isVisible()) << c.name;
        EXPECT_EQ(0, shown.getAnimationId()) << c.name;
    }

    // The queue still answers ordinary times afterwards.
    AnimationQueue queue({keyframe(1, 0), keyframe(2, 100), keyframe(3, 200)}, true, 1.0f, 1.0f);
    queue.getAnimationByTime(150);
    queue.getAnimationByTime(-1);
    expectLookups(queue, {{150, 2}, {50, 1}});
}

TEST(AnimationQueueTest, KeyframesKeepTheirGivenOrder) {
    // Not sorted: 300 before 100 still loops at the last keyframe's time.
    AnimationQueue queue({keyframe(1, 0), keyframe(2, 300), keyframe(3, 100), keyframe(4, 400)},
                         false, 1.0f, 1.0f);
    expectLookups(queue, {{50, 1}, {350, 3}, {400, 1}});
}
