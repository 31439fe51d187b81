/*
 * Pins the string handling under the policy: every form of line break turned into one line feed,
 * backslash-continued lines joined, and the terminal tables holding the expected entries. The
 * functions are static and each case stands alone, so no policy object or screen is needed.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/SafetyPolicy.h"

using namespace ToviReflex;

TEST(SafetyPolicyUnify, EveryLineBreakFormBecomesOneLineFeed) {
    // Hex escapes are split from a following letter because C++ would read "\xA8d" as one longer
    // escape. CR LF counts as one break, but LF CR as two.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\r\nb\rc\xE2\x80\xA8"
         "d",
         "a\nb\nc\nd"},
        {"a\n\rb", "a\n\nb"},
        {"a\x0B"
         "b\x0C"
         "c\xC2\x85"
         "d\xE2\x80\xA9"
         "e",
         "a\nb\nc\nd\ne"},
        {"\r\n\r\n", "\n\n"},
        {"caf\xC3\xA9 \xE2\x80\xA6", "caf\xC3\xA9 \xE2\x80\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafetyPolicy::unifyLineBreaks(c.in), c.out) << c.in;
}

TEST(SafetyPolicyJoin, ContinuationsQuotesAndComments) {
    // A break inside quotes is data, so it becomes this mark and not a line feed.
    const std::string mark(SafetyPolicy::kQuotedBreakUTF8);
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ls \\\n-la", "ls -la"},
        {"echo 'a \\\nb'", "echo 'a \\" + mark + "b'"},
        {"echo \"a\nb\"", "echo \"a" + mark + "b\""},
        {"echo hi # note \\\nls", "echo hi # note \\\nls"},
        {"echo a#b \\\nc", "echo a#b c"},
        {"plain\nlines", "plain\nlines"},
        {"no newline \\", "no newline \\"},
        {"echo \\\\\nls", "echo \\\\\nls"},
        {"echo \"it's\" \\\nok", "echo \"it's\" ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafetyPolicy::joinContinuations(c.in), c.out) << c.in;
}

// Only an odd run continues the line: three backslashes are one escaped pair plus one left over.
TEST(SafetyPolicyJoin, EndsInContinuationCountsBackslashes) {
    EXPECT_FALSE(SafetyPolicy::endsInContinuation("ls \\\\"));
    EXPECT_TRUE(SafetyPolicy::endsInContinuation("ls \\\\\\"));
    EXPECT_TRUE(SafetyPolicy::endsInContinuation("ls \\"));
    EXPECT_FALSE(SafetyPolicy::endsInContinuation(""));
}

TEST(SafetyPolicyTerminals, TablesHoldTheKnownApps) {
    EXPECT_EQ(SafetyPolicy::terminalNames().size(), 13u);
    EXPECT_EQ(SafetyPolicy::terminalBundles().size(), 14u);
    EXPECT_TRUE(SafetyPolicy::terminalNames().count("iterm2"));
    EXPECT_TRUE(SafetyPolicy::terminalBundles().count("dev.commandline.waveterm"));
}
