/*
 * Checks the three line-break helpers with small input and output tables, with control characters
 * and UTF-8 bytes written as escapes.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Text/LineBreaks.h"

using namespace ToviReflex;

TEST(LineBreaks, EveryLineBreakFormBecomesOneLineFeed) {
    // Some literals are split after a hex escape because the escape would otherwise take in a
    // following letter such as "b" as another digit.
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
    for (const auto& c : cases) EXPECT_EQ(LineBreaks::unify(c.in), c.out) << c.in;
}

// The backslash before a line feed vanishes in plain text, but inside single quotes it stays and
// the line feed becomes the mark. The apostrophe in "it's" sits in double quotes, so it opens
// nothing and the later continuation still joins.
TEST(LineBreaks, ContinuationsQuotesAndComments) {
    const std::string mark(LineBreaks::kQuotedBreakUTF8);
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
    for (const auto& c : cases) EXPECT_EQ(LineBreaks::joinContinuations(c.in), c.out) << c.in;
}

TEST(LineBreaks, EndsInContinuationCountsBackslashes) {
    EXPECT_FALSE(LineBreaks::endsInContinuation("ls \\\\"));
    EXPECT_TRUE(LineBreaks::endsInContinuation("ls \\\\\\"));
    EXPECT_TRUE(LineBreaks::endsInContinuation("ls \\"));
    EXPECT_FALSE(LineBreaks::endsInContinuation(""));
}
