/*
 * Checks the validators for the two seed forms, which return an empty string for a good seed and a
 * non-empty problem text for a bad one.
 */
#include "gst/SeedForm.h"

#include <gtest/gtest.h>

#include <string>

namespace karvex::gst {
namespace {

TEST(SeedFormTest, GlitchSeedsNeedABlockCount) {
    for (const int accepted : {0, 0x10000, 0xA5F3A, 0xF0000, 0x7FFFFFFF}) {
        EXPECT_EQ(SeedForm::glitchSeedProblem(accepted), "") << accepted;
    }
    // 0x7FF0FFFF is refused although it is large and positive, because its bits 16 to 19 are zero.
    for (const int refused : {-1, -2147483647 - 1, 1, 0xFFFF, 0x7FF0FFFF}) {
        EXPECT_NE(SeedForm::glitchSeedProblem(refused), "") << refused;
    }
}

TEST(SeedFormTest, SpriteSeedsAreSeedStringsWithAnAcceptedGlitchSeed) {
    for (const char* accepted :
         {"", "{\"s\":1500,\"g\":65536}", "{ \"g\" : 0, \"s\" : -2 }",
          "{\"s\":9223372036854775807,\"g\":2147483647}", "{\"s\":0,\"g\":0,\"x\":[1]}"}) {
        EXPECT_EQ(SeedForm::spriteSeedProblem(accepted), "") << accepted;
    }
    // A glitch value of 5 has no block count, 3000000000 does not fit an int, and the last text
    // lacks its closing brace.
    for (const char* refused :
         {"x", "[1500,65536]", "{\"s\":1.5,\"g\":65536}", "{\"s\":1}", "{\"g\":65536}",
          "{\"s\":1,\"g\":3000000000}", "{\"s\":1,\"g\":5}", "{\"s\":1,\"g\":-65536}",
          "{\"s\":\"1\",\"g\":65536}", "{\"s\":1,\"g\":65536"}) {
        EXPECT_NE(SeedForm::spriteSeedProblem(refused), "") << refused;
    }
    // Nesting deep enough to overflow a parser that nests on the stack.
    EXPECT_NE(SeedForm::spriteSeedProblem(std::string(200000, '[')), "");
}

} // namespace
} // namespace karvex::gst
