/*
 * Exercises a string kept in a fixed array that holds at most 63 characters and cuts longer text
 * without reporting it. The tests cover assignment and appending, including from the string's own
 * text, then number parsing, ordering and use as a map key.
 */
#include "image/StackString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using karvex::StackString;

TEST(StackStringTest, LongTextIsCutTo63Characters) {
    const std::string seventy(70, 'x');
    StackString s(seventy.c_str());
    EXPECT_EQ(63u, s.length());
    EXPECT_EQ(seventy.substr(0, 63), s.c_str());

    StackString assigned;
    assigned = seventy.c_str();
    EXPECT_EQ(63u, assigned.length());
}

TEST(StackStringTest, NullTextIsEmpty) {
    StackString fromNull(nullptr);
    EXPECT_TRUE(fromNull.empty());

    StackString s("abc");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(0u, s.length());
}

TEST(StackStringTest, AssigningOwnTextKeepsIt) {
    StackString s("keep");
    // The source is the string's own array, so it must not be cleared before it is read.
    s = s.c_str();
    EXPECT_STREQ("keep", s.c_str());
    // Through a reference, so that compilers do not refuse the self-assignment itself.
    const StackString& same = s;
    s = same;
    EXPECT_STREQ("keep", s.c_str());
    // A text inside the array is read before anything is overwritten.
    s = s.c_str() + 2;
    EXPECT_STREQ("ep", s.c_str());
}

TEST(StackStringTest, AppendStopsAt63Characters) {
    StackString s(std::string(62, 'x').c_str());
    // There is room for one more character: 62 + 3 would be 65, so "a" is kept and "bc" is
    // dropped.
    s += "abc";
    EXPECT_EQ(63u, s.length());
    EXPECT_EQ(std::string(62, 'x') + "a", s.c_str());

    s += "more";
    EXPECT_EQ(std::string(62, 'x') + "a", s.c_str());
    s += StackString("more");
    EXPECT_EQ(63u, s.length());
}

TEST(StackStringTest, AppendRefusesNullAndOwnText) {
    StackString s("ab");
    s += static_cast<const char*>(nullptr);
    EXPECT_STREQ("ab", s.c_str());
    // Appending a string to itself does nothing, even through a pointer into its middle. This
    // differs from assignment, which accepts such a pointer.
    s += s;
    EXPECT_STREQ("ab", s.c_str());
    s += s.c_str() + 1;
    EXPECT_STREQ("ab", s.c_str());

    s += "cd";
    s += StackString("ef");
    EXPECT_STREQ("abcdef", s.c_str());
}

TEST(StackStringTest, NumbersReadAsTheCLibraryDoes) {
    // Parsing stops at the first character that does not fit: "1.5e2" is 1 as an integer, but 150
    // as a double because the exponent counts. Text without a leading number gives 0.
    const struct {
        const char* text;
        int integer;
        double real;
    } cases[] = {
        {"12abc", 12, 12.0}, {"abc", 0, 0.0}, {" -7", -7, -7.0},
        {"1.5e2", 1, 150.0}, {"", 0, 0.0},    {"+42", 42, 42.0},
    };
    for (const auto& c : cases) {
        StackString s(c.text);
        EXPECT_EQ(c.integer, s.toInt()) << c.text;
        EXPECT_DOUBLE_EQ(c.real, s.toDouble()) << c.text;
    }
}

TEST(StackStringTest, OrderingIsByteWise) {
    EXPECT_TRUE(StackString("") < StackString("a"));
    EXPECT_TRUE(StackString("a") < StackString("b"));
    // Upper case sorts first because 'B' is 66 and 'a' is 97.
    EXPECT_TRUE(StackString("B") < StackString("a"));
    EXPECT_FALSE(StackString("b") < StackString("a"));
    EXPECT_TRUE(StackString("ab") < StackString("abc"));
    StackString same("a");
    EXPECT_FALSE(same < same);
    EXPECT_TRUE(same == same);
    EXPECT_FALSE(StackString("a") == StackString("b"));
}

TEST(StackStringTest, BytesAfterTheTextDoNotCompare) {
    StackString longer("abcdefgh");
    // Whatever the array still holds beyond the new terminator must not affect comparison.
    longer = "ab";
    StackString shorter("ab");
    EXPECT_TRUE(longer == shorter);
    EXPECT_FALSE(longer < shorter);
    EXPECT_FALSE(shorter < longer);

    std::map<StackString, int> byName;
    byName[longer] = 1;
    byName[shorter] = 2;
    // Both keys read "ab", so they share one entry and the second write replaces the first.
    // Comparing leftover bytes would split them.
    ASSERT_EQ(1u, byName.size());
    EXPECT_EQ(2, byName[StackString("ab")]);
}

TEST(StackStringTest, CopiesAreIndependent) {
    StackString original("first");
    StackString copy(original);
    // Changing the original must not reach the copy, which has its own characters.
    original = "second";
    EXPECT_STREQ("first", copy.c_str());
    copy = original;
    EXPECT_STREQ("second", copy.c_str());
}
