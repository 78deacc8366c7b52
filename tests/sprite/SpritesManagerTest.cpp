/*
 * Checks which sprites a manager lists for a timeline position and a layout size, and with which
 * texture, box and opacity. A manager is built from JSON, its timeline is placed by a seed, a
 * frame time or the clock, loadSprites fills the list, and getSpriteSeed then tells the position
 * that was used. That order matters, because after a restart getSpriteSeed reports 1 until the
 * next load, even with a seed imposed. Expected values come from the compiled-in document or from
 * one-sprite documents assembled by the helpers. Seed strings, the text form of a sprite seed and
 * a glitch seed, are checked without a manager.
 */
#include "sprite/SpritesManager.h"

#include "sprite/ZorbelJson.h"

#include "GLTestSupport.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

using karvex::StackString;
using sprite::Sprite;
using sprite::SpritesManager;

namespace {

// Single-precision layout against the double-precision worked numbers.
constexpr float kLayoutTolerance = 1e-6f;

// The manager tests need GL, since getTexture hands out names of real GL textures.
class SpritesManagerTest : public karvex::test::GLTest {};

// Which sprites of the compiled-in document the list holds: sprites 1 to 4 by their own
// images, the two strip sprites (which share theirs) by where they stand.
std::vector<int> spriteIds(SpritesManager& manager, const std::vector<Sprite>& sprites) {
    std::vector<int> ids;
    for (const Sprite& s : sprites) {
        // Sprites 5 and 6 use the same textures, so only the centre tells them apart: 0.35 against
        // 0.95 of the width, with 0.6 between them. The guess is made for every sprite and
        // overwritten below when the texture belongs to sprites 1 to 4.
        int id = s.x + s.width / 2 < 0.6f ? 5 : 6;
        for (int single = 1; single <= 4; ++single) {
            Texture texture;
            if (manager.getTexture(single, 1, texture) && texture.id == s.texture.id) {
                id = single;
            }
        }
        ids.push_back(id);
    }
    return ids;
}

// A document of one sprite showing `path` with the given keyframes (JSON objects without
// braces for the fields that vary).
std::string document(const char* path, float maxWidth, float maxHeight,
                     const std::vector<std::string>& keyframes) {
    // Centre and scale are fixed and the scale is 1, so the limits of the box are maxWidth and
    // maxHeight themselves. The path goes in unescaped and must hold no quote or backslash.
    std::string text = R"({"sprites":[{"spriteId":1,"maxWidth":)" + std::to_string(maxWidth) +
                       R"(,"maxHeight":)" + std::to_string(maxHeight) +
                       R"(,"imageList":[{"imageId":1,"path":")" + path + R"("}],"animation":[)";
    // The comma goes before every keyframe but the first; an empty list gives an empty animation
    // array, which is still valid JSON.
    for (size_t i = 0; i < keyframes.size(); ++i) {
        text += (i ? "," : "") + std::string(R"({"animationId":1,"blendingMode":"screen",)") +
                R"("center":[0.5,0.5],"imageId":1,"opacity":1,"scale":1,)" + keyframes[i] + "}";
    }
    return text + "]}]}";
}

std::string keyframe(int timeInMS, bool visible, float rotation = 0.0f) {
    char text[128];
    // Nine significant digits are enough for any finite float to come back unchanged from its
    // decimal text, so a test can compare the loaded rotation with the value it passed in. The
    // text stays under 80 characters, well inside the buffer.
    std::snprintf(text, sizeof(text), R"("rotation":%.9g,"timeInMS":%d,"visibility":%s)", rotation,
                  timeInMS, visible ? "true" : "false");
    return text;
}

TEST_F(SpritesManagerTest, SeedStringsAreCompactJsonAndParseBack) {
    StackString text;
    EXPECT_TRUE(SpritesManager::makeSeedStr(1500, -7, text));
    // The exact text is pinned: s before g and no spaces.
    EXPECT_STREQ(text.c_str(), R"({"s":1500,"g":-7})");

    struct Case {
        long long spriteSeed;
        int glitchSeed;
    };
    for (const Case& c : {Case{1500, -7}, Case{0, 0}, Case{LLONG_MIN, INT_MIN},
                          Case{LLONG_MAX, INT_MAX}, Case{-2, 123456}}) {
        ASSERT_TRUE(SpritesManager::makeSeedStr(c.spriteSeed, c.glitchSeed, text));
        // No case contains a 1, so an output that parseSeedStr forgot to write would show up in
        // the comparisons.
        long long spriteSeed = 1;
        int glitchSeed = 1;
        EXPECT_TRUE(SpritesManager::parseSeedStr(text.c_str(), spriteSeed, glitchSeed))
            << text.c_str();
        EXPECT_EQ(spriteSeed, c.spriteSeed);
        EXPECT_EQ(glitchSeed, c.glitchSeed);
    }
    // The longest text fits a StackString with room to spare.
    ASSERT_TRUE(SpritesManager::makeSeedStr(LLONG_MIN, INT_MIN, text));
    // The minimum values have the longest decimal forms: 5 characters for the opening and the
    // first key, 20 for the sprite seed, 5 for the second key, 11 for the glitch seed and 1 for
    // the closing brace make 42.
    EXPECT_EQ(text.length(), 42u);

    // Any JSON object with both integers will do.
    long long spriteSeed = 0;
    int glitchSeed = 0;
    // Spaces, the order of the members and an unknown member of another type make no difference.
    EXPECT_TRUE(SpritesManager::parseSeedStr(R"( { "g" : 9, "x": [1], "s" : -40 } )", spriteSeed,
                                             glitchSeed));
    EXPECT_EQ(spriteSeed, -40);
    EXPECT_EQ(glitchSeed, 9);
}

TEST_F(SpritesManagerTest, BadSeedStringsFailAndLeaveTheSeeds) {
    // A number must be written as an integer and fit its type: 1e2 fails although it equals 100,
    // 3000000000 exceeds INT_MAX (2147483647), and 9223372036854775808 is one more than LLONG_MAX.
    // Both members are required, and neither cut-off text nor a second value after the object is
    // accepted.
    const char* const bad[] = {
        R"({"s":1.5,"g":0})",
        R"({"g":0})",
        R"({"s":1})",
        R"({"s":1,"g":3000000000})",
        R"({"s":9223372036854775808,"g":0})",
        R"({"s":"1","g":0})",
        R"({"s":true,"g":0})",
        R"({"s":1,"g":1e2})",
        R"({"s":1,"g":null})",
        R"({"s":1,"g":0} {})",
        R"({"s":1,"g":0)",
        "[1,2]",
        "1500",
        "",
        nullptr,
    };
    for (const char* text : bad) {
        // Neither output may change on failure, even when one member is good: {"g":0} has a usable
        // g, yet glitchSeed must stay 88.
        long long spriteSeed = 77;
        int glitchSeed = 88;
        EXPECT_FALSE(SpritesManager::parseSeedStr(text, spriteSeed, glitchSeed))
            << (text ? text : "(null)");
        EXPECT_EQ(spriteSeed, 77);
        EXPECT_EQ(glitchSeed, 88);
    }
}

TEST_F(SpritesManagerTest, PositionsOfTheCompiledInDocument) {
    SpritesManager manager(zorbel::sk_zorbel_json);
    EXPECT_EQ(manager.getSpriteSeed(), 1);
    // The list starts with three default sprites, so the single entry expected at 600 ms also
    // proves that loadSprites replaces old contents instead of appending.
    std::vector<Sprite> sprites(3);

    manager.setSpriteSeed(600);
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_EQ(manager.getSpriteSeed(), 600);
    EXPECT_EQ(spriteIds(manager, sprites), std::vector<int>({1}));

    // Sprite 1 is at 800 ms of its cycle, sprite 2 has just wrapped to its hidden start, and
    // sprite 5 shows its third frame.
    manager.setSpriteSeed(2000);
    manager.loadSprites(1080, 1920, sprites);
    // Sprite 3 shows because its first keyframe is at 1900 ms, while 4 and 6 wait for 3200 and
    // 2600 ms. The list keeps the order of the document.
    EXPECT_EQ(spriteIds(manager, sprites), std::vector<int>({1, 3, 5}));
    Texture third;
    ASSERT_TRUE(manager.getTexture(5, 3, third));
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[2].texture.id, third.id);
    EXPECT_EQ(sprites[2].texture.width, 574u);
    EXPECT_FLOAT_EQ(sprites[2].opacity, 0.8f);
    EXPECT_EQ(sprites[2].blendingMode, sprite::BLEND_SCREEN);

    // An override survives a restart of the timeline.
    manager.resetTimeline();
    // The restart shows up in the reported position at once; the imposed 2000 comes back with the
    // next load.
    EXPECT_EQ(manager.getSpriteSeed(), 1);
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_EQ(manager.getSpriteSeed(), 2000);
    EXPECT_EQ(sprites.size(), 3u);

    // Negative positions (from a seed string) hide everything.
    for (long long position : {-1LL, -2000LL, LLONG_MIN}) {
        // LLONG_MIN is included because it has no positive counterpart: negating it would
        // overflow.
        manager.setSpriteSeed(position);
        manager.loadSprites(1080, 1920, sprites);
        EXPECT_EQ(manager.getSpriteSeed(), position);
        EXPECT_TRUE(sprites.empty()) << position;
    }
}

TEST_F(SpritesManagerTest, TheClockDrivesTheTimelineUntilItIsOverridden) {
    SpritesManager manager(zorbel::sk_zorbel_json);
    std::vector<Sprite> sprites;
    // Until the first restart the position is the monotonic clock itself.
    long long before = SpritesManager::getCurrentTimeInMS();
    // The load sits between two clock readings, so the position it took must lie between them
    // whatever the speed of the machine.
    manager.loadSprites(1080, 1920, sprites);
    long long after = SpritesManager::getCurrentTimeInMS();
    EXPECT_GE(manager.getSpriteSeed(), before);
    EXPECT_LE(manager.getSpriteSeed(), after);

    // Read before the restart, so that after - before is never less than the time the timeline has
    // run.
    before = SpritesManager::getCurrentTimeInMS();
    manager.resetTimeline();
    EXPECT_EQ(manager.getSpriteSeed(), 1);
    manager.loadSprites(1080, 1920, sprites);
    after = SpritesManager::getCurrentTimeInMS();
    // The live timeline counts from 1 ms, since a seed of 0 stands for the clock.
    EXPECT_GE(manager.getSpriteSeed(), 1);
    // Both readings can fall in the same millisecond, giving a difference of 0, while the position
    // is at least 1; hence the lower limit of 1 on the bound.
    EXPECT_LE(manager.getSpriteSeed(), std::max(1LL, after - before));
    // At the start of the cycles nothing shows yet (the first keyframe is at 500 ms).
    if (manager.getSpriteSeed() < 500) {
        // Checked only below 500 ms, since on a slow run sprite 1 may already be visible.
        EXPECT_TRUE(sprites.empty());
    }

    manager.setSpriteSeed(1500);
    manager.loadSprites(1080, 1920, sprites);
    // The second load shows that an imposed seed stays in force and is not used up by the first.
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_EQ(manager.getSpriteSeed(), 1500);
    // Zero lifts the override. The bound below still counts from the reading taken before the
    // restart.
    manager.setSpriteSeed(0);
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_LE(manager.getSpriteSeed(),
              std::max(1LL, SpritesManager::getCurrentTimeInMS() - before));
}

// A frame time stands for the position of its nearest millisecond, never 0; a sprite seed wins
// over it, and without a time the clock rules again.
TEST_F(SpritesManagerTest, FrameTimesPlaceTheTimelineUnlessASeedIsImposed) {
    // Halves round up and the result is at least 1, so 499 and 500 both give 1 and 1500 gives 2; a
    // negative time gives 0, meaning no position. LLONG_MAX ends in 807 and must round up, which
    // adding 500 before the division could not do without overflowing.
    const struct {
        long long timeUs;
        long long position;
    } cases[] = {{-1, 0},   {0, 1},        {499, 1},        {500, 1},
                 {1500, 2}, {599500, 600}, {1999499, 1999}, {LLONG_MAX, LLONG_MAX / 1000 + 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(SpritesManager::positionAtTime(c.timeUs), c.position) << c.timeUs;
    }

    SpritesManager manager(zorbel::sk_zorbel_json);
    std::vector<Sprite> sprites;
    manager.setFrameTime(599500);
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_EQ(manager.getSpriteSeed(), 600);
    EXPECT_EQ(spriteIds(manager, sprites), std::vector<int>({1}));
    // The frame time survives both the restart and the imposed seed: once the seed is lifted, the
    // position is 600 again.
    manager.resetTimeline();
    manager.setSpriteSeed(2000);
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_EQ(manager.getSpriteSeed(), 2000);
    manager.setSpriteSeed(0);
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_EQ(manager.getSpriteSeed(), 600);

    const long long before = SpritesManager::getCurrentTimeInMS();
    manager.resetTimeline();
    // A negative time withdraws the frame time, so the position is measured from the restart just
    // before.
    manager.setFrameTime(-1);
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_LE(manager.getSpriteSeed(),
              std::max(1LL, SpritesManager::getCurrentTimeInMS() - before));
}

TEST_F(SpritesManagerTest, LayoutOfTheWorkedImages) {
    SpritesManager manager(zorbel::sk_zorbel_json);
    std::vector<Sprite> sprites;

    // Sprite 1's first keyframe: a 130 x 130 image, box 64.8 x 64.8 of 1080 x 1920.
    manager.setSpriteSeed(510);
    manager.loadSprites(1080, 1920, sprites);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_NEAR(sprites[0].width, 0.06f, kLayoutTolerance);
    EXPECT_NEAR(sprites[0].height, 0.03375f, kLayoutTolerance);
    EXPECT_NEAR(sprites[0].x, 0.8631034f, kLayoutTolerance);
    // The document measures y from the opposite edge: a centre at 0.9 becomes 1 - 0.9 = 0.1, and
    // half the height (0.016875) is taken off, leaving 0.083125.
    EXPECT_NEAR(sprites[0].y, 0.083125f, kLayoutTolerance);
    EXPECT_FLOAT_EQ(sprites[0].opacity, 0.7f);
    EXPECT_EQ(sprites[0].texture.width, 130u);

    // Sprite 5's first keyframe: a 574 x 192 image, box 307.8 x 102.957, centred at
    // (0.35, 0.15).
    manager.setSpriteSeed(1510);
    manager.loadSprites(1080, 1920, sprites);
    // Sprite 2 comes first in the list, as its keyframes start at 1100 ms; sprite 1 is hidden at
    // 1510 mod 1200 = 310 ms.
    ASSERT_EQ(sprites.size(), 2u);
    const Sprite& strip = sprites[1];
    EXPECT_NEAR(strip.width, 0.285f, kLayoutTolerance);
    EXPECT_NEAR(strip.height, 0.0536237f, kLayoutTolerance);
    EXPECT_NEAR(strip.x, 0.35f - 0.1425f, kLayoutTolerance);
    EXPECT_NEAR(strip.y, 0.85f - 0.0536237f / 2, kLayoutTolerance);

    // A layout without area has nothing to show, but the position is still taken.
    manager.setSpriteSeed(520);
    manager.loadSprites(0, 1920, sprites);
    EXPECT_TRUE(sprites.empty());
    EXPECT_EQ(manager.getSpriteSeed(), 520);
}

TEST_F(SpritesManagerTest, OnlyQuarterTurnsExchangeTheSidesOfTheBox) {
    struct Case {
        float rotation;
        bool sideways;
    };
    // Angles are taken within one turn, as the compositing pass takes them for its matrix.
    const Case cases[] = {{0, false},   {90, true},      {270, true},   {90.0000005f, true},
                          {-90, true},  {-270, true},    {450, true},   {-450, true},
                          {630, true},  {90.5f, false},  {180, false},  {-180, false},
                          {720, false}, {269.9f, false}, {1e20f, false}};
    const double width = 1080;
    const double height = 1920;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // The second, hidden keyframe gives a cycle of 100 ms, so position 50 shows the first. The
        // text is a temporary that dies with this statement, so the manager must have finished
        // reading it when the constructor returns.
        SpritesManager manager(document("textures/zor00001.png", 0.3f, 0.1f,
                                        {keyframe(0, true, c.rotation), keyframe(100, false)})
                                   .c_str());
        manager.setSpriteSeed(50);
        std::vector<Sprite> sprites;
        manager.loadSprites(width, height, sprites);
        ASSERT_EQ(sprites.size(), 1u);
        // The sprite keeps its angle as written, 450 staying 450; reducing it to one turn only
        // decides the shape of the box.
        EXPECT_FLOAT_EQ(sprites[0].rotation, c.rotation);

        double aspect = 574.0 / 192.0;
        if (c.sideways) {
            aspect = 1 / aspect;
        }
        const double maxW = 0.3 * width;
        const double maxH = 0.1 * height;
        // Fit to the width first, then to the height if that is too tall. Upright, 324 wide gives
        // 108.4 high, within the limit of 192. Sideways, it would give about 969, so the height
        // becomes 192 and the width 64.2.
        double boxHeight = maxW / aspect;
        double boxWidth = maxW;
        if (boxHeight > maxH) {
            boxHeight = maxH;
            boxWidth = maxH * aspect;
        }
        EXPECT_NEAR(sprites[0].width, boxWidth / width, 1e-5);
        EXPECT_NEAR(sprites[0].height, boxHeight / height, 1e-5);
    }
}

TEST_F(SpritesManagerTest, QueuesWithoutACycleHideTheirSprite) {
    struct Case {
        const char* name;
        std::vector<std::string> keyframes;
        bool shown;
    };
    const Case cases[] = {
        {"no keyframes", {}, false},
        {"one keyframe at 0", {keyframe(0, true)}, true},
        {"a cycle of 0 ms", {keyframe(0, true), keyframe(0, true)}, false},
        {"a negative cycle", {keyframe(-100, true), keyframe(-50, true)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpritesManager manager(document("textures/zorbel_07.png", 0.1f, 0.1f, c.keyframes).c_str());
        std::vector<Sprite> sprites;
        // The lone keyframe shows at both positions because it has no cycle to be placed in, while
        // the other queues hide at both.
        for (long long position : {40LL, -40LL}) {
            manager.setSpriteSeed(position);
            manager.loadSprites(1080, 1920, sprites);
            EXPECT_EQ(sprites.size(), c.shown ? 1u : 0u) << position;
        }
    }
}

TEST_F(SpritesManagerTest, SpritesWithoutAnImageAreNotDrawn) {
    SpritesManager manager(
        document("textures/missing.png", 0.1f, 0.1f, {keyframe(0, true), keyframe(100, false)})
            .c_str());
    // Recognisable values show that a failed lookup leaves the caller's texture as it was.
    Texture texture{7, 8, 9};
    EXPECT_FALSE(manager.getTexture(1, 1, texture));
    EXPECT_EQ(texture.id, 9u);
    EXPECT_EQ(texture.width, 7u);
    // The keyframe is visible at 50 ms, so only the missing image can keep the sprite off the
    // list.
    manager.setSpriteSeed(50);
    std::vector<Sprite> sprites;
    manager.loadSprites(1080, 1920, sprites);
    EXPECT_TRUE(sprites.empty());

    // A document that does not load leaves nothing to draw.
    SpritesManager empty("[");
    empty.setSpriteSeed(2000);
    empty.loadSprites(1080, 1920, sprites);
    EXPECT_TRUE(sprites.empty());
}

TEST_F(SpritesManagerTest, PairsShareOneTexturePerPathAndDestructionDeletesEachOnce) {
    // Declared outside the inner block so that the names outlive the manager and can be checked
    // after its destruction.
    std::set<GLuint> names;
    size_t pairs = 0;
    {
        SpritesManager manager(zorbel::sk_zorbel_json);
        // Both ranges reach one past each end of the valid identifiers (sprites 1 to 6, images 1
        // to 5), so lookups that must fail are tried as well.
        for (int spriteId = 0; spriteId <= 7; ++spriteId) {
            for (int imageId = 0; imageId <= 6; ++imageId) {
                Texture texture;
                if (manager.getTexture(spriteId, imageId, texture)) {
                    ++pairs;
                    names.insert(texture.id);
                    EXPECT_TRUE(glIsTexture(texture.id));
                }
            }
        }
        Texture strip5;
        Texture strip6;
        ASSERT_TRUE(manager.getTexture(5, 4, strip5));
        ASSERT_TRUE(manager.getTexture(6, 4, strip6));
        EXPECT_EQ(strip5.id, strip6.id);
        EXPECT_EQ(strip5.height, 192u);
        // Clears errors raised so far, so the check at the end covers only the destruction and
        // what follows it.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Four sprites with one image and two with five make 14 pairs; as the two strips share their
    // five paths, only 4 + 5 = 9 textures exist.
    EXPECT_EQ(pairs, 14u);
    EXPECT_EQ(names.size(), 9u);
    for (GLuint name : names) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
