/*
 * Pins the compiled-in sprite document: its parsed contents, how its keyframes develop, and what
 * they show at given times. The first two tests read the keyframes straight from SpritesJson and
 * compare them with a table or with short descriptions of each movement. The last one puts the
 * keyframes into AnimationQueue objects and asks for timeline positions, reusing the same queues
 * so that jumps forwards and backwards are covered too. Changing the document means changing the
 * expectations here as well.
 */
#include "sprite/ZorbelJson.h"

#include "sprite/AnimationQueue.h"
#include "sprite/SpritesJson.h"

#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using karvex::test::LogRecorder;
using sprite::Animation;
using sprite::AnimationQueue;
using sprite::SpriteItem;
using sprite::SpritesJson;

namespace {

constexpr float skTolerance = 1e-6f;

// One row of expectations for a sprite. The paths are in order of image identifier, which starts
// at 1, so image n is at index n - 1.
struct ExpectedSprite {
    int spriteId;
    int keyframes;
    int firstMs;
    int lastMs;
    std::vector<std::string> paths;
    float maxWidth;
    float maxHeight;
    float scale;
};

// Must stay above skExpected, which copies it: objects of one source file are initialised in the
// order of their definitions.
const std::vector<std::string> skStrip = {"textures/zor00001.png", "textures/zor00002.png",
                                          "textures/zor00003.png", "textures/zor00004.png",
                                          "textures/zor00005.png"};

// Rows follow the order of the document, as the test pairs them by index. Keyframes are 25 ms
// apart with both ends included, so sprite 1 has (1200 - 500) / 25 + 1 = 29.
const ExpectedSprite skExpected[] = {
    {1, 29, 500, 1200, {"textures/zorbel_01.png"}, 0.1f, 0.1f, 0.6f},
    {2, 37, 1100, 2000, {"textures/zorbel_02.png"}, 0.1f, 0.1f, 0.6f},
    {3, 41, 1900, 2900, {"textures/zorbel_07.png"}, 0.1f, 0.1f, 0.6f},
    {4, 33, 3200, 4000, {"textures/zorbel_08.png"}, 0.1f, 0.1f, 0.6f},
    {5, 41, 1500, 2500, skStrip, 0.3f, 0.1f, 0.95f},
    {6, 33, 2600, 3400, skStrip, 0.3f, 0.1f, 0.95f},
};

// The keyframe queues a sprite manager builds from the document, by sprite identifier.
std::map<int, std::shared_ptr<AnimationQueue>> queuesOf(const SpritesJson& json) {
    std::map<int, std::shared_ptr<AnimationQueue>> queues;
    for (const std::shared_ptr<SpriteItem>& sprite : json.getSprites()) {
        // Stored by identifier, so two sprites with the same one would leave a single queue; the
        // caller therefore checks that there are six.
        queues[sprite->getSpriteId()] =
            std::make_shared<AnimationQueue>(sprite->getAnimations(), sprite->getRepeat(),
                                             sprite->getMaxWidth(), sprite->getMaxHeight());
    }
    return queues;
}

// The visible keyframe of every sprite at that timeline position.
std::map<int, Animation> visibleAt(std::map<int, std::shared_ptr<AnimationQueue>>& queues,
                                   long long position) {
    std::map<int, Animation> visible;
    for (auto& entry : queues) {
        // Before the first keyframe of a cycle the queue still returns one, only not visible, so
        // visibility decides here and not the presence of a result.
        const Animation& keyframe = entry.second->getAnimationByTime(position);
        if (keyframe.isVisible()) {
            // The map keeps a copy, so the result stays valid when the queues are asked for
            // another position.
            visible.emplace(entry.first, keyframe);
        }
    }
    return visible;
}

} // namespace

TEST(ZorbelJsonTest, DocumentHoldsTheSixSprites) {
    // Earlier messages are dropped first, so that the count below concerns only this document.
    LogRecorder::clear();
    const SpritesJson json(zorbel::sk_zorbel_json);
    EXPECT_EQ(0u, LogRecorder::count("Cannot load zorbel json"));
    EXPECT_STREQ("1.0", json.version().c_str());
    EXPECT_STREQ("android-portrait", json.platform().c_str());

    // Fatal on a mismatch, because the loop uses the same index for the six rows of skExpected.
    ASSERT_EQ(6u, json.getSprites().size());
    size_t total = 0;
    for (size_t s = 0; s < json.getSprites().size(); ++s) {
        SpriteItem& sprite = *json.getSprites()[s];
        const ExpectedSprite& expected = skExpected[s];
        SCOPED_TRACE("sprite " + std::to_string(expected.spriteId));
        EXPECT_EQ(expected.spriteId, sprite.getSpriteId());
        EXPECT_TRUE(sprite.getRepeat());
        EXPECT_FLOAT_EQ(expected.maxWidth, sprite.getMaxWidth());
        EXPECT_FLOAT_EQ(expected.maxHeight, sprite.getMaxHeight());

        ASSERT_EQ(expected.paths.size(), sprite.getImageList().size());
        int imageId = 1;
        for (const auto& image : sprite.getImageList()) {
            EXPECT_EQ(imageId, image.first);
            // The fatal size check above keeps this index within the expected paths.
            EXPECT_EQ(expected.paths[imageId - 1], image.second.getImagePath().c_str());
            ++imageId;
        }

        const std::vector<Animation>& keyframes = sprite.getAnimations();
        ASSERT_EQ(static_cast<size_t>(expected.keyframes), keyframes.size());
        total += keyframes.size();
        EXPECT_EQ(expected.firstMs, keyframes.front().getTimeInMS());
        EXPECT_EQ(expected.lastMs, keyframes.back().getTimeInMS());
        for (size_t i = 0; i < keyframes.size(); ++i) {
            const Animation& k = keyframes[i];
            EXPECT_EQ(expected.firstMs + 25 * static_cast<int>(i), k.getTimeInMS());
            // Only the last keyframe is hidden. Its time is the length of the cycle, so the sprite
            // vanishes there and stays hidden after the wrap until its first keyframe comes round
            // again.
            EXPECT_EQ(i + 1 < keyframes.size(), k.isVisible()) << "keyframe " << i;
            EXPECT_EQ(sprite::BLEND_SCREEN, k.getBlendingMode());
            EXPECT_EQ(0.0f, k.getRotation());
            EXPECT_FLOAT_EQ(expected.scale, k.getScale());
        }
    }
    // 29 + 37 + 41 + 33 + 41 + 33 = 214.
    EXPECT_EQ(214u, total);
}

TEST(ZorbelJsonTest, SpritesMoveFadeAndStep) {
    const SpritesJson json(zorbel::sk_zorbel_json);
    ASSERT_EQ(6u, json.getSprites().size());
    std::map<int, std::vector<Animation>> keyframes;
    for (const std::shared_ptr<SpriteItem>& sprite : json.getSprites()) {
        keyframes[sprite->getSpriteId()] = sprite->getAnimations();
    }

    // Sprites 1 and 2 glide sideways at a fixed height with opacity 0.7.
    struct Glide {
        int spriteId;
        float fromX;
        float toX;
        float y;
    };
    for (const Glide& glide :
         {Glide{1, 0.8931034f, 0.7f, 0.9f}, Glide{2, 0.1054054f, 0.3f, 0.75f}}) {
        const std::vector<Animation>& k = keyframes[glide.spriteId];
        // The first keyframe is already one step along the way: 0.8931034 is 0.9 - 0.2 / 29 for
        // the 29 keyframes of sprite 1, and 0.1054054 is 0.1 + 0.2 / 37 for the 37 of sprite 2.
        EXPECT_NEAR(glide.fromX, k.front().getCenter().first, skTolerance);
        EXPECT_NEAR(glide.toX, k.back().getCenter().first, skTolerance);
        for (size_t i = 0; i < k.size(); ++i) {
            EXPECT_FLOAT_EQ(glide.y, k[i].getCenter().second);
            EXPECT_FLOAT_EQ(0.7f, k[i].getOpacity());
            EXPECT_EQ(1, k[i].getImageId());
            if (i > 0) {
                // Sprite 1 has to move left at every step. For sprite 2 both sides are false,
                // which means that it may never step back.
                EXPECT_EQ(glide.toX < glide.fromX,
                          k[i].getCenter().first < k[i - 1].getCenter().first);
            }
        }
    }

    // Sprites 3 and 4 stand still while their opacity ramps up to 0.8 and back to 0.2.
    struct Stand {
        int spriteId;
        float x;
        float y;
    };
    for (const Stand& stand : {Stand{3, 0.8f, 0.4f}, Stand{4, 0.7f, 0.15f}}) {
        const std::vector<Animation>& k = keyframes[stand.spriteId];
        // The starting values lie at the opposite ends of the opacity range, so the keyframes
        // replace them.
        float lowest = 1.0f;
        float highest = 0.0f;
        for (const Animation& keyframe : k) {
            EXPECT_FLOAT_EQ(stand.x, keyframe.getCenter().first);
            EXPECT_FLOAT_EQ(stand.y, keyframe.getCenter().second);
            EXPECT_EQ(1, keyframe.getImageId());
            lowest = std::min(lowest, keyframe.getOpacity());
            highest = std::max(highest, keyframe.getOpacity());
        }
        EXPECT_NEAR(0.2f, lowest, skTolerance);
        EXPECT_NEAR(0.8f, highest, skTolerance);
        EXPECT_NEAR(0.2f, k.front().getOpacity(), skTolerance);
    }

    // Sprites 5 and 6 stand still with opacity 0.8 and step once through images 1 to 5.
    for (const Stand& stand : {Stand{5, 0.35f, 0.15f}, Stand{6, 0.95f, 0.65f}}) {
        const std::vector<Animation>& k = keyframes[stand.spriteId];
        int previous = 1;
        for (const Animation& keyframe : k) {
            EXPECT_FLOAT_EQ(stand.x, keyframe.getCenter().first);
            EXPECT_FLOAT_EQ(stand.y, keyframe.getCenter().second);
            EXPECT_FLOAT_EQ(0.8f, keyframe.getOpacity());
            // Each keyframe keeps the image or moves on by one. With 1 at the front and 5 at the
            // back, checked below, every image must appear and none can return.
            EXPECT_TRUE(keyframe.getImageId() == previous || keyframe.getImageId() == previous + 1);
            previous = keyframe.getImageId();
        }
        // Needed besides the loop, which would also accept a first image of 2.
        EXPECT_EQ(1, k.front().getImageId());
        EXPECT_EQ(5, k.back().getImageId());
    }
}

TEST(ZorbelJsonTest, TimelinePositionsShowTheRightSprites) {
    const SpritesJson json(zorbel::sk_zorbel_json);
    std::map<int, std::shared_ptr<AnimationQueue>> queues = queuesOf(json);
    ASSERT_EQ(6u, queues.size());

    // At 0 each sprite is still before its first keyframe, the earliest being at 500 ms.
    EXPECT_TRUE(visibleAt(queues, 0).empty());

    std::map<int, Animation> shown = visibleAt(queues, 600);
    ASSERT_EQ(1u, shown.size());
    // Fatal, because at() below throws when the sprite is absent.
    ASSERT_EQ(1u, shown.count(1));
    EXPECT_EQ(600, shown.at(1).getTimeInMS());

    // 2000 ms: sprite 1 is at 2000 mod 1200 = 800 ms, sprite 2 has just wrapped to 0.
    shown = visibleAt(queues, 2000);
    ASSERT_EQ(3u, shown.size());
    ASSERT_EQ(1u, shown.count(1));
    ASSERT_EQ(1u, shown.count(3));
    ASSERT_EQ(1u, shown.count(5));
    EXPECT_EQ(800, shown.at(1).getTimeInMS());
    // 2000 ms is (2000 - 1500) / 25 = 20 keyframes into sprite 5, the middle one of its 41, where
    // the third of five images is showing.
    EXPECT_EQ(3, shown.at(5).getImageId());

    // Back to 600 after the jump: the cursors find their keyframes again.
    shown = visibleAt(queues, 600);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(600, shown.at(1).getTimeInMS());

    // The first keyframe of sprite 1 is the one the layout examples start from.
    const Animation& first = queues.at(1)->getAnimationByTime(500);
    EXPECT_NEAR(0.8931034f, first.getCenter().first, skTolerance);
    EXPECT_FLOAT_EQ(0.9f, first.getCenter().second);
    EXPECT_FLOAT_EQ(0.6f, first.getScale());
    // Together with the scale of 0.6 this gives the width of 0.06 that the layout test of the
    // manager expects.
    EXPECT_FLOAT_EQ(0.1f, queues.at(1)->getMaxWidth());
}
