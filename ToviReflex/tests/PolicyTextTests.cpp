/*
 * Checks the text helpers of PolicyText and the tables of terminal applications. The line-break
 * and continuation rows are the same as those for the LineBreaks functions, so both sets of
 * functions must give the same results, and a change of rule in one has to be made in the other.
 */
#include <gtest/gtest.h>

#include "ToviReflex/PolicyText.h"
#include "ToviReflex/TerminalTables.h"

using namespace ToviReflex;

TEST(PolicyTextUnify, EveryLineBreakFormBecomesOneLineFeed) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\r\nb\rc\xE2\x80\xA8" "d", "a\nb\nc\nd"},
        {"a\n\rb", "a\n\nb"},
        {"a\x0B" "b\x0C" "c\xC2\x85" "d\xE2\x80\xA9" "e", "a\nb\nc\nd\ne"},
        {"\r\n\r\n", "\n\n"},
        {"caf\xC3\xA9 \xE2\x80\xA6", "caf\xC3\xA9 \xE2\x80\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(PolicyText::unifyLineBreaks(c.in), c.out) << c.in;
}

// In "echo a#b" the "#" is inside a word, so the line still continues, whereas after "hi " it
// opens a comment and the backslash joins nothing.
TEST(PolicyTextJoin, ContinuationsQuotesAndComments) {
    const std::string mark(PolicyText::kQuotedBreakUTF8);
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
    for (const auto& c : cases) EXPECT_EQ(PolicyText::joinContinuations(c.in), c.out) << c.in;
}

TEST(PolicyTextJoin, EndsInContinuationCountsBackslashes) {
    EXPECT_FALSE(PolicyText::endsInContinuation("ls \\\\"));
    EXPECT_TRUE(PolicyText::endsInContinuation("ls \\\\\\"));
    EXPECT_TRUE(PolicyText::endsInContinuation("ls \\"));
    EXPECT_FALSE(PolicyText::endsInContinuation(""));
}

TEST(PolicyTextTerminals, TablesHoldTheKnownApps) {
    // The exact sizes make any added or removed entry fail here, so the counts must change
    // together with the tables. Entries are looked up in lower case.
    EXPECT_EQ(TerminalTables::terminalNames().size(), 13u);
    EXPECT_EQ(TerminalTables::terminalBundles().size(), 14u);
    EXPECT_TRUE(TerminalTables::terminalNames().count("iterm2"));
    EXPECT_TRUE(TerminalTables::terminalBundles().count("dev.commandline.waveterm"));
}
