/*
 * Pins down how a JSON text becomes sprites, from single values up to the whole document. Small
 * helpers wrap the members under test in an otherwise valid document, and the tests then look at
 * which sprites, images or keyframes came out. Damage is contained at different levels: a bad
 * image or keyframe is left out of its sprite, a bad sprite is left out of the list, and text that
 * is not one valid JSON object yields nothing and logs one message. The log recorder is shared
 * between tests, so those that count messages clear it first.
 */
#include "sprite/SpritesJson.h"

#include "LogRecorder.h"

#include "KarvexRender.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using karvex::test::LogRecorder;
using sprite::Animation;
using sprite::SpriteItem;
using sprite::SpritesJson;

namespace {

// Must match the text the reader logs. If the two drift apart, the tests expecting one message
// fail, but the check for zero messages would pass without proving anything.
const char skLoadFailure[] = "Cannot load zorbel json";

// A document of one sprite whose members are given as JSON text.
std::string oneSprite(const std::string& members) {
    return "{\"sprites\": [{" + members + "}]}";
}

// Null when the document does not hold exactly one sprite.
std::shared_ptr<SpriteItem> onlySprite(const SpritesJson& json) {
    // The helper document offers one sprite, so null tells the tests that the reader dropped it or
    // refused the text.
    return json.getSprites().size() == 1 ? json.getSprites().front() : nullptr;
}

// The nine members of a keyframe, each as "name": value, in document order.
const std::vector<std::string> skKeyframeMembers = {
    "\"animationId\": 4",       "\"blendingMode\": \"multiply\"",
    "\"center\": [0.25, 0.75]", "\"imageId\": 2",
    "\"opacity\": 0.5",         "\"rotation\": 90.0",
    "\"scale\": 0.6",           "\"timeInMS\": 125",
    "\"visibility\": true",
};

// Joins the members with commas and puts none before the first, so "a": 1 and "b": 2 become {"a":
// 1, "b": 2}. An element may be replaced or left out beforehand to build a faulty keyframe.
std::string keyframeObject(const std::vector<std::string>& members) {
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        text += (i ? ", " : "") + members[i];
    }
    return text + "}";
}

// The keyframes read from a sprite whose "animation" array holds the given elements.
std::vector<Animation> keyframesOf(const std::string& elements) {
    // The result is empty both when the sprite was dropped and when it stayed without keyframes.
    // Tests that expect a dropped keyframe therefore add a good one, which tells the two apart.
    const SpritesJson json(oneSprite("\"spriteId\": 1, \"animation\": [" + elements + "]").c_str());
    const std::shared_ptr<SpriteItem> sprite = onlySprite(json);
    return sprite ? sprite->getAnimations() : std::vector<Animation>{};
}

} // namespace

// Integers are tried through spriteId: a value that cannot be read drops the whole sprite, so the
// presence of the sprite shows whether the reader accepted it.
TEST(SpritesJsonTest, IntegerReader) {
    struct Case {
        const char* value;
        bool read;
        int expected;
    };
    // With 62 spaces in front, the 1 is character 63 and the 2 is character 64, so cutting at 63
    // leaves the number 1.
    const std::string spaces(62, ' ');
    // Fractions round to the nearest integer with halves going away from zero: 2.5 gives 3 and
    // -2.5 gives -3. Strings yield their leading number after any spaces, or 0 when there is none,
    // whereas null, arrays and objects are refused.
    const Case cases[] = {
        {"7", true, 7},
        {"-7", true, -7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"4294967295", false, 0},
        {"-2147483649", false, 0},
        // Integer literals too large for 64 bits are integers outside the range too.
        {"18446744073709551616", false, 0},
        {"-100000000000000000000000", false, 0},
        {"2.5", true, 3},
        {"-2.5", true, -3},
        {"2.49", true, 2},
        {"1e2", true, 100},
        {"-0.4", true, 0},
        // Converted to single precision before rounding: 2.4999999999 becomes 2.5.
        {"2.4999999999", true, 3},
        {"1.5e9", true, 1500000000},
        // Within single precision, but no 32-bit integer.
        {"3e9", false, 0},
        {"-3e9", false, 0},
        {"3.5e38", false, 0},
        {"true", true, 1},
        {"false", true, 0},
        {"\"12abc\"", true, 12},
        {"\"  -5\"", true, -5},
        {"\"abc\"", true, 0},
        {"\"\"", true, 0},
        {"null", false, 0},
        {"[1]", false, 0},
        {"{}", false, 0},
    };
    for (const Case& c : cases) {
        const SpritesJson json(oneSprite(std::string("\"spriteId\": ") + c.value).c_str());
        const std::shared_ptr<SpriteItem> sprite = onlySprite(json);
        EXPECT_EQ(c.read, sprite != nullptr) << c.value;
        // A wrong result in the check above does not stop the test, so the pointer is tested again
        // before use.
        if (c.read && sprite) {
            EXPECT_EQ(c.expected, sprite->getSpriteId()) << c.value;
        }
    }

    // Only the first 63 characters of a string are read: the 2 of "12" falls beyond them.
    const SpritesJson cut(oneSprite("\"spriteId\": \"" + spaces + "12\"").c_str());
    // Ends the test on a dropped sprite, since the next line follows the pointer.
    ASSERT_NE(nullptr, onlySprite(cut));
    EXPECT_EQ(1, onlySprite(cut)->getSpriteId());
}

// The same method for single-precision numbers, tried through maxWidth. How a literal is written
// matters: a plain integer must fit 32 bits even though the target is a float, so 2147483648 is
// refused while 1e23 is read.
TEST(SpritesJsonTest, NumberReader) {
    struct Case {
        const char* value;
        bool read;
        float expected;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The largest accepted integer, 2147483647, has no exact single-precision form; the expected
    // constant rounds to 2147483648 in the same way.
    const Case cases[] = {
        {"0.25", true, 0.25f},
        {"2", true, 2.0f},
        {"-3", true, -3.0f},
        {"1e-3", true, 0.001f},
        {"true", true, 1.0f},
        {"false", true, 0.0f},
        {"\"0.25\"", true, 0.25f},
        {"\"1e3x\"", true, 1000.0f},
        {"\"abc\"", true, 0.0f},
        {"2147483647", true, 2147483647.0f},
        {"2147483648", false, 0.0f},
        {"4294967295", false, 0.0f},
        {"-2147483649", false, 0.0f},
        // Integer literals too large for 64 bits are integers outside the range too, while the
        // same values written with an exponent or a fraction are numbers.
        {"100000000000000000000000", false, 0.0f},
        {"-100000000000000000000000", false, 0.0f},
        {"18446744073709551616", false, 0.0f},
        {"1e23", true, 1e23f},
        {"100000000000000000000000.0", true, 1e23f},
        {"1E2", true, 100.0f},
        // Kept in single precision; beyond its range the value becomes an infinity.
        {"1e300", true, infinity},
        {"-1e300", true, -infinity},
        {"null", false, 0.0f},
        {"[0.5]", false, 0.0f},
        {"{}", false, 0.0f},
    };
    for (const Case& c : cases) {
        const SpritesJson json(oneSprite(std::string("\"maxWidth\": ") + c.value).c_str());
        const std::shared_ptr<SpriteItem> sprite = onlySprite(json);
        EXPECT_EQ(c.read, sprite != nullptr) << c.value;
        if (c.read && sprite) {
            EXPECT_FLOAT_EQ(c.expected, sprite->getMaxWidth()) << c.value;
            // The height was not given, so it must keep its default of 1 whatever the width
            // became.
            EXPECT_FLOAT_EQ(1.0f, sprite->getMaxHeight()) << c.value;
        }
    }
}

// Booleans are tried through repeat. Integers count as true unless they are 0, and strings must be
// exactly "true" or "false".
TEST(SpritesJsonTest, BooleanReader) {
    struct Case {
        const char* value;
        bool read;
        bool expected;
    };
    // The spelling of a number decides here: 1.0 is refused although it equals an integer. An
    // integer outside 32 bits is refused too, rather than taken as non-zero.
    const Case cases[] = {
        {"true", true, true},
        {"false", true, false},
        {"2", true, true},
        {"0", true, false},
        {"-1", true, true},
        {"\"true\"", true, true},
        {"\"false\"", true, false},
        {"\"yes\"", false, false},
        {"\"True\"", false, false},
        {"\"\"", false, false},
        {"1.0", false, false},
        {"0.0", false, false},
        {"2147483648", false, false},
        {"null", false, false},
        {"[true]", false, false},
        {"100000000000000000000000", false, false},
    };
    for (const Case& c : cases) {
        const SpritesJson json(oneSprite(std::string("\"repeat\": ") + c.value).c_str());
        const std::shared_ptr<SpriteItem> sprite = onlySprite(json);
        // Since repeat is false by default, a value read as false and a member passed over would
        // look alike. What the refused cases show is that a bad value drops the sprite instead of
        // falling back to the default.
        EXPECT_EQ(c.read, sprite != nullptr) << c.value;
        if (c.read && sprite) {
            EXPECT_EQ(c.expected, sprite->getRepeat()) << c.value;
        }
    }
}

TEST(SpritesJsonTest, SpriteDefaultsAndRepeatedMembers) {
    const std::string keyframe = keyframeObject(skKeyframeMembers);
    // The first sprite has only an unknown member, which is passed over, so it still loads with
    // its defaults. The second repeats its identifier and its keyframe list.
    const std::string text = "{\"sprites\": [{\"unknown\": [1, 2]}, {\"spriteId\": 1, "
                             "\"spriteId\": 2, \"maxHeight\": \"0.5\", \"repeat\": true, "
                             "\"animation\": [" +
                             keyframe + "], \"animation\": [" + keyframe + "]}]}";
    const SpritesJson json(text.c_str());
    ASSERT_EQ(2u, json.getSprites().size());

    const SpriteItem& bare = *json.getSprites()[0];
    EXPECT_EQ(0, bare.getSpriteId());
    EXPECT_FLOAT_EQ(1.0f, bare.getMaxWidth());
    EXPECT_FLOAT_EQ(1.0f, bare.getMaxHeight());
    EXPECT_FALSE(bare.getRepeat());

    // A repeated sprite member takes effect again: the later identifier, both keyframe lists.
    SpriteItem& repeated = *json.getSprites()[1];
    EXPECT_EQ(2, repeated.getSpriteId());
    EXPECT_FLOAT_EQ(0.5f, repeated.getMaxHeight());
    EXPECT_TRUE(repeated.getRepeat());
    EXPECT_EQ(2u, repeated.getAnimations().size());
}

// Of the twelve elements only the two with identifier 5 survive. A list member of the wrong type,
// such as an object for imageList or a number for animation, costs the whole sprite, while an
// empty list is fine. The identifier 4294967295 fails the 32-bit range.
TEST(SpritesJsonTest, MalformedSpritesAreDropped) {
    const SpritesJson json("{\"sprites\": [1, \"x\", null, [], {\"spriteId\": 5}, "
                           "{\"spriteId\": 6, \"imageList\": {}}, "
                           "{\"spriteId\": 7, \"animation\": 3}, "
                           "{\"spriteId\": 8, \"maxWidth\": null}, "
                           "{\"spriteId\": 9, \"repeat\": \"yes\"}, "
                           "{\"spriteId\": 10, \"repeat\": 1.0}, "
                           "{\"spriteId\": 4294967295}, "
                           "{\"spriteId\": 5, \"imageList\": [], \"animation\": []}]}");
    // Stops here on a wrong count, because the checks below index both sprites.
    ASSERT_EQ(2u, json.getSprites().size());
    // Sprites with the same identifier both stay, in document order.
    EXPECT_EQ(5, json.getSprites()[0]->getSpriteId());
    EXPECT_EQ(5, json.getSprites()[1]->getSpriteId());
}

// Unlike a wrongly typed list, a bad element inside the list costs only itself. An image needs a
// readable identifier and a string path; unknown members such as "extra" do no harm.
TEST(SpritesJsonTest, MalformedImagesAreSkipped) {
    const SpritesJson json(
        oneSprite(
            "\"spriteId\": 1, \"imageList\": [7, \"a\", {\"path\": \"textures/none.png\"}, "
            "{\"imageId\": 2}, {\"imageId\": 3, \"path\": 5}, {\"imageId\": null, \"path\": "
            "\"n\"}, "
            "{\"imageId\": \"4\", \"path\": \"textures/four.png\"}, "
            "{\"imageId\": 1, \"imageId\": 9, \"path\": \"textures/first.png\", \"path\": \"x\"}, "
            "{\"imageId\": 6, \"path\": \"textures/six-a.png\"}, "
            "{\"imageId\": 6, \"path\": \"textures/six-b.png\", \"extra\": true}]")
            .c_str());
    const std::shared_ptr<SpriteItem> sprite = onlySprite(json);
    ASSERT_NE(nullptr, sprite);
    const auto& images = sprite->getImageList();
    // Ten elements leave three entries: identifiers 1 and 4, and the two images numbered 6, which
    // share one. The identifier "4" is a string, read as an integer just as spriteId would be.
    ASSERT_EQ(3u, images.size());
    // Of a repeated image member only the first counts.
    EXPECT_STREQ("textures/first.png", images.at(1).getImagePath().c_str());
    EXPECT_STREQ("textures/four.png", images.at(4).getImagePath().c_str());
    // The later image with the same identifier replaces the earlier one.
    EXPECT_STREQ("textures/six-b.png", images.at(6).getImagePath().c_str());
    EXPECT_EQ(6, images.at(6).getImageId());
}

TEST(SpritesJsonTest, KeyframeReadsAllMembers) {
    const std::vector<Animation> keyframes = keyframesOf(keyframeObject(skKeyframeMembers));
    ASSERT_EQ(1u, keyframes.size());
    const Animation& k = keyframes[0];
    EXPECT_EQ(4, k.getAnimationId());
    EXPECT_EQ(sprite::BLEND_MULTIPLY, k.getBlendingMode());
    EXPECT_FLOAT_EQ(0.25f, k.getCenter().first);
    EXPECT_FLOAT_EQ(0.75f, k.getCenter().second);
    EXPECT_EQ(2, k.getImageId());
    EXPECT_FLOAT_EQ(0.5f, k.getOpacity());
    EXPECT_FLOAT_EQ(90.0f, k.getRotation());
    EXPECT_FLOAT_EQ(0.6f, k.getScale());
    EXPECT_EQ(125, k.getTimeInMS());
    EXPECT_TRUE(k.isVisible());
}

// Takes out one member at a time. Keyframes have no optional members: the defaults of a fresh
// keyframe never stand in for a missing one, unlike those of a sprite.
TEST(SpritesJsonTest, KeyframeLackingAnyMemberIsDropped) {
    for (size_t missing = 0; missing < skKeyframeMembers.size(); ++missing) {
        std::vector<std::string> members = skKeyframeMembers;
        members.erase(members.begin() + static_cast<long>(missing));
        // The good keyframe after it shows that the sprite stays.
        const std::vector<Animation> keyframes =
            keyframesOf(keyframeObject(members) + ", " + keyframeObject(skKeyframeMembers));
        // Two keyframes would mean the incomplete one was accepted, and none would mean the whole
        // sprite was lost.
        EXPECT_EQ(1u, keyframes.size()) << skKeyframeMembers[missing];
    }
}

TEST(SpritesJsonTest, KeyframeWithUnreadableMemberIsDropped) {
    // An index into skKeyframeMembers, so reordering that list makes these cases replace the wrong
    // member.
    struct Case {
        size_t member;
        const char* replacement;
        bool read;
    };
    // The members follow the value readers tested above, so a string or a boolean can serve as a
    // number. The center must be an array of exactly two readable numbers.
    const Case cases[] = {
        {0, "\"animationId\": null", false},    {1, "\"blendingMode\": 1", false},
        {2, "\"center\": [0.5]", false},        {2, "\"center\": [0.5, 0.5, 0.5]", false},
        {2, "\"center\": []", false},           {2, "\"center\": {\"x\": 0.5, \"y\": 0.5}", false},
        {2, "\"center\": [0.5, null]", false},  {2, "\"center\": [\"0.5\", true]", true},
        {3, "\"imageId\": 1e40", false},        {4, "\"opacity\": 4294967295", false},
        {5, "\"rotation\": []", false},         {6, "\"scale\": {}", false},
        {7, "\"timeInMS\": \"250ms\"", true},   {8, "\"visibility\": 1.0", false},
        {8, "\"visibility\": \"false\"", true}, {6, "\"scale\": 100000000000000000000000", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> members = skKeyframeMembers;
        members[c.member] = c.replacement;
        const std::vector<Animation> keyframes =
            keyframesOf(keyframeObject(members) + ", " + keyframeObject(skKeyframeMembers));
        // The good keyframe always counts, so an accepted replacement gives 2 and a refused one
        // gives 1.
        EXPECT_EQ(c.read ? 2u : 1u, keyframes.size()) << c.replacement;
    }

    // The loop only counts keyframes, so the converted values are checked here: "0.5" gives 0.5,
    // true gives 1 and "250ms" gives 250.
    std::vector<std::string> members = skKeyframeMembers;
    members[2] = "\"center\": [\"0.5\", true]";
    members[7] = "\"timeInMS\": \"250ms\"";
    const std::vector<Animation> keyframes = keyframesOf(keyframeObject(members));
    ASSERT_EQ(1u, keyframes.size());
    EXPECT_FLOAT_EQ(0.5f, keyframes[0].getCenter().first);
    EXPECT_FLOAT_EQ(1.0f, keyframes[0].getCenter().second);
    EXPECT_EQ(250, keyframes[0].getTimeInMS());
}

// Words must match exactly, including case and spaces. An unknown word means normal, not the
// screen mode a fresh keyframe starts with, and it does not cost the keyframe as a value that is
// no string does.
TEST(SpritesJsonTest, BlendingWords) {
    struct Case {
        const char* word;
        sprite::BlendingMode mode;
    };
    const Case cases[] = {
        {"normal", sprite::BLEND_NORMAL},     {"screen", sprite::BLEND_SCREEN},
        {"multiply", sprite::BLEND_MULTIPLY}, {"overlay", sprite::BLEND_OVERLAY},
        {"Screen", sprite::BLEND_NORMAL},     {"screen ", sprite::BLEND_NORMAL},
        {"", sprite::BLEND_NORMAL},           {"add", sprite::BLEND_NORMAL},
    };
    for (const Case& c : cases) {
        std::vector<std::string> members = skKeyframeMembers;
        members[1] = std::string("\"blendingMode\": \"") + c.word + "\"";
        const std::vector<Animation> keyframes = keyframesOf(keyframeObject(members));
        ASSERT_EQ(1u, keyframes.size()) << c.word;
        EXPECT_EQ(c.mode, keyframes[0].getBlendingMode()) << c.word;
    }
}

// Repeated root members take effect again: the later version replaces the earlier one, and both
// sprite lists are joined in document order. A platform that is no string is ignored and stays
// empty.
TEST(SpritesJsonTest, RootMembers) {
    LogRecorder::clear();
    // Seven characters more than the 63 that are kept of a string.
    const std::string longText(70, 'v');
    const SpritesJson json(("{\"version\": \"0.9\", \"platform\": 3, \"version\": \"" + longText +
                            "\", \"sprites\": [{\"spriteId\": 1}], \"other\": null, "
                            "\"sprites\": [{\"spriteId\": 2}]}")
                               .c_str());
    EXPECT_EQ(longText.substr(0, 63), json.version().c_str());
    EXPECT_TRUE(json.platform().empty());
    ASSERT_EQ(2u, json.getSprites().size());
    EXPECT_EQ(1, json.getSprites()[0]->getSpriteId());
    EXPECT_EQ(2, json.getSprites()[1]->getSpriteId());

    // A "sprites" member of another type is no failure of the document.
    const SpritesJson number("{\"platform\": \"android-portrait\", \"sprites\": 5}");
    EXPECT_STREQ("android-portrait", number.platform().c_str());
    EXPECT_TRUE(number.getSprites().empty());
    // The recorder was last cleared at the start of the test, so this covers both documents.
    EXPECT_EQ(0u, LogRecorder::count(skLoadFailure));
}

TEST(SpritesJsonTest, UnreadableDocumentsAreReported) {
    // Cutting three characters removes the final }]} and leaves the sprite object open.
    const std::string good = oneSprite("\"spriteId\": 1");
    // Some of these hold usable content before the fault, such as the version and sprite ahead of
    // a trailing comma. None of it may be kept: the text has to be valid to its end, with one
    // object as its root. Comments, NaN and a second root value are refused as well.
    const std::vector<std::string> texts = {
        "[]",
        "",
        "   ",
        good.substr(0, good.size() - 3),
        "{\"version\": \"1.0\", \"sprites\": [{\"spriteId\": 1}],}",
        "{\"sprites\": [] /* none */}",
        "{\"sprites\": [{\"maxWidth\": NaN}]}",
        "{\"sprites\": []} {}",
        "\"text\"",
        "7",
    };
    for (const std::string& text : texts) {
        LogRecorder::clear();
        const SpritesJson json(text.c_str());
        EXPECT_TRUE(json.getSprites().empty()) << text;
        EXPECT_TRUE(json.version().empty()) << text;
        EXPECT_EQ(1u, LogRecorder::count(skLoadFailure, KARVEX_LOG_DEBUG)) << text;
    }

    LogRecorder::clear();
    // A null pointer is reported like unreadable text, with one message and no sprites.
    const SpritesJson none(nullptr);
    EXPECT_TRUE(none.getSprites().empty());
    EXPECT_EQ(1u, LogRecorder::count(skLoadFailure, KARVEX_LOG_DEBUG));
}
