// Inputs found by fuzzing the sprite document reader and the seed-string parser.
#include "sprite/SpritesJson.h"
#include "sprite/SpritesManager.h"

#include "LogRecorder.h"

#include "KarvexRender.h"
#include <gtest/gtest.h>

#include <string>

using karvex::test::LogRecorder;

namespace {

// Deep enough that a parser nesting on the call stack overflows it, with or without
// sanitizers.
constexpr size_t kDeepNesting = 1000000;

// Nothing closes the arrays, so the text turns out malformed only at its end, below all the
// levels.
std::string openArrays(size_t depth) {
    return std::string(depth, '[');
}

std::string closedArrays(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Each level adds five characters, so a depth of 1000000 gives five million. The innermost value
// is absent and no object is closed.
std::string openObjects(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) {
        text += "{\"s\":";
    }
    return text;
}

} // namespace

TEST(SpriteReadersRegressionTest, DeeplyNestedSeedStringsAreRefused) {
    // The second text is balanced but has an array at its root; the last one gives both seeds
    // before its broken member.
    const std::string texts[] = {
        openArrays(kDeepNesting),
        closedArrays(kDeepNesting),
        openObjects(kDeepNesting),
        "{\"s\":1,\"g\":2,\"x\":" + openArrays(kDeepNesting),
    };
    for (const std::string& text : texts) {
        // Only the first 24 characters label a failure, because the texts run to a million
        // characters and more.
        SCOPED_TRACE(text.substr(0, 24));
        // A refusal must leave 5 and 6 in place, even where the text gave 1 and 2 before it broke.
        long long spriteSeed = 5;
        int glitchSeed = 6;
        EXPECT_FALSE(sprite::SpritesManager::parseSeedStr(text.c_str(), spriteSeed, glitchSeed));
        EXPECT_EQ(5, spriteSeed);
        EXPECT_EQ(6, glitchSeed);
    }
}

TEST(SpriteReadersRegressionTest, DeeplyNestedMemberBesideTheSeedsIsRead) {
    // The nesting is closed here, so depth alone is no ground for refusal.
    const std::string text = "{\"s\":1500,\"g\":-7,\"x\":" + closedArrays(kDeepNesting) + "}";
    long long spriteSeed = 0;
    int glitchSeed = 0;
    ASSERT_TRUE(sprite::SpritesManager::parseSeedStr(text.c_str(), spriteSeed, glitchSeed));
    EXPECT_EQ(1500, spriteSeed);
    EXPECT_EQ(-7, glitchSeed);
}

TEST(SpriteReadersRegressionTest, DeeplyNestedSpriteDocumentLoadsNothing) {
    for (const std::string& text : {openArrays(kDeepNesting), openObjects(kDeepNesting)}) {
        // Cleared for each document, so the one message counted belongs to this text.
        LogRecorder::clear();
        const sprite::SpritesJson json(text.c_str());
        EXPECT_TRUE(json.getSprites().empty());
        EXPECT_EQ(1u, LogRecorder::count("Cannot load zorbel json", KARVEX_LOG_DEBUG));
    }
}

TEST(SpriteReadersRegressionTest, DeeplyNestedUnknownMembersAreSkipped) {
    const std::string nested = closedArrays(kDeepNesting);
    // The nested value stands at the root and inside a sprite. The version comes last, so it is
    // found only if reading resumes correctly behind both.
    const std::string text = "{\"extra\":" + nested +
                             ",\"sprites\":[{\"spriteId\":3,\"x\":" + nested +
                             "}],\"version\":\"2.0\"}";
    LogRecorder::clear();
    const sprite::SpritesJson json(text.c_str());
    ASSERT_EQ(1u, json.getSprites().size());
    EXPECT_EQ(3, json.getSprites().front()->getSpriteId());
    EXPECT_STREQ("2.0", json.version().c_str());
    EXPECT_EQ(0u, LogRecorder::count("Cannot load zorbel json", KARVEX_LOG_DEBUG));
}
