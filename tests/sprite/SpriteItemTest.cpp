/*
 * Checks the plain records behind a sprite: the values a fresh sprite and a fresh keyframe start
 * with, then how added images and keyframes are stored. Images land in a map from identifier to
 * image, keyframes in a list that keeps the order of adding.
 */
#include "sprite/SpriteItem.h"

#include <gtest/gtest.h>

using sprite::Animation;
using sprite::ImageItem;
using sprite::SpriteItem;

TEST(SpriteItemTest, DefaultRecords) {
    const SpriteItem sprite;
    EXPECT_EQ(0, sprite.getSpriteId());
    EXPECT_FALSE(sprite.getRepeat());
    EXPECT_FLOAT_EQ(1.0f, sprite.getMaxWidth());
    EXPECT_FLOAT_EQ(1.0f, sprite.getMaxHeight());
    EXPECT_TRUE(sprite.getImageList().empty());

    // A default keyframe is the invisible filler of a keyframe queue.
    const Animation keyframe;
    EXPECT_FALSE(keyframe.isVisible());
    EXPECT_EQ(sprite::BLEND_SCREEN, keyframe.getBlendingMode());
    EXPECT_FLOAT_EQ(1.0f, keyframe.getScale());
    EXPECT_FLOAT_EQ(1.0f, keyframe.getOpacity());
    EXPECT_FLOAT_EQ(0.0f, keyframe.getRotation());
    EXPECT_EQ(0, keyframe.getTimeInMS());
    EXPECT_EQ(0.0f, keyframe.getCenter().first);
    EXPECT_EQ(0.0f, keyframe.getCenter().second);
}

TEST(SpriteItemTest, ImagesAreKeyedByIdentifierAndKeyframesAppended) {
    SpriteItem sprite;
    ImageItem first;
    first.setImageId(3);
    first.setPath("textures/first.png");
    ImageItem second;
    second.setImageId(3);
    second.setPath("textures/second.png");
    ImageItem other;
    other.setImageId(1);
    other.setPath("textures/other.png");
    EXPECT_TRUE(sprite.addImageItem(first));
    EXPECT_TRUE(sprite.addImageItem(second));
    EXPECT_TRUE(sprite.addImageItem(other));

    // Three images went in, but two share identifier 3, so two entries remain. Replacing an image
    // still returns true, and the later path wins.
    ASSERT_EQ(2u, sprite.getImageList().size());
    // The map is ordered by identifier: 1 comes first although it was added last.
    EXPECT_EQ(1, sprite.getImageList().begin()->first);
    EXPECT_STREQ("textures/second.png", sprite.getImageList().at(3).getImagePath().c_str());

    Animation keyframe;
    keyframe.setTimeInMS(40);
    EXPECT_TRUE(sprite.addAnimation(keyframe));
    // Changing the same object to 20 must not alter the stored 40, and the earlier time must not
    // move ahead of it.
    keyframe.setTimeInMS(20);
    EXPECT_TRUE(sprite.addAnimation(keyframe));
    ASSERT_EQ(2u, sprite.getAnimations().size());
    EXPECT_EQ(40, sprite.getAnimations()[0].getTimeInMS());
    EXPECT_EQ(20, sprite.getAnimations()[1].getTimeInMS());
}
