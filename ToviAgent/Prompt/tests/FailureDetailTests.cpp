// Cleaning failure details: list markers, curly and straight quotes.
#include <gtest/gtest.h>

#include "ToviAgent/Prompt/FailureDetail.h"

namespace ToviAgent {
namespace {

struct Case {
    std::string in, want;
};

// The earliest list marker decides where the text is cut, and all that follows it, later markers
// included, becomes one ellipsis: "Dock: Finder. It has: a" ends at "Dock:". Straight quotes pair
// up from left to right, so of three quotes the last has no partner and stays with its text.
TEST(FailureDetailTest, Sanitize) {
    const std::vector<Case> cases{
        {"Nothing happened.", "Nothing happened."},
        {"No such button. Options: Save, Cancel", "No such button. Options: \u2026"},
        {"Missing. It has: a, b. Dock: Finder", "Missing. It has: \u2026"},
        {"Missing. Dock: Finder. It has: a", "Missing. Dock: \u2026"},
        {"No \"Save\" button", "No \"\u2026\" button"},
        {"No \"a\" or \"b\" and \"c", "No \"\u2026\" or \"\u2026\" and \"c"},
        {"No \u201CSave As\u201D here", "No \u201C\u2026\u201D here"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureDetail::sanitize(c.in), c.want) << c.in;
}

// An opening curly quote without a partner still hides the rest of the text, unlike a lone
// straight quote in sanitize, and the result gains a closing quote the input lacked.
TEST(FailureDetailTest, MaskCurly) {
    const std::vector<Case> cases{
        {"a \u201Cb \u201Cc\u201D d\u201D e", "a \u201C\u2026\u201D e"},  // nested: one stretch
        {"a \u201Cnever closed", "a \u201C\u2026\u201D"},                 // closed at the end
        {"\u201Cx\u201D then\u201D end", "\u201C\u2026\u201D end"},       // stray after a stretch extends it
        {"stray\u201D first \u201Cx\u201D", "stray\u201D first \u201C\u2026\u201D"},  // stray before any opening stays
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureDetail::maskCurly(c.in), c.want) << c.in;
}

TEST(FailureDetailTest, KeptKinds) {
    for (const char* kept : {"click", "hover", "key", "scroll", "drag", "stroke", "hold", "menu", "app", "window",
                             "system", "read", "wait"})
        EXPECT_TRUE(FailureDetail::keptKinds().count(kept)) << kept;
    // A kind from this list that enters the set fails here, while a kind from the list above that
    // leaves the set fails there.
    for (const char* not_kept :
         {"type", "set_value", "open", "switch_window", "shell", "applescript", "write", "remember", "ask", "say"})
        EXPECT_FALSE(FailureDetail::keptKinds().count(not_kept)) << not_kept;
}

}  // namespace
}  // namespace ToviAgent
