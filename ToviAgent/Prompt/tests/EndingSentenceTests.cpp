// The sentence that ends a task whose action kept failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Prompt/EndingSentence.h"

namespace ToviAgent {
namespace {

TEST(EndingSentence, IsClean) {
    struct Case {
        std::string sentence;
        bool want;
    };
    // Some rows come in pairs around a limit: 160 characters pass and 161 fail, "2025" fails while
    // "202" passes, and lower-case "element 4" fails while "Element 4" passes. Straight, curly and
    // angle quotes are all rejected, and so are colons, brackets, links and paths.
    std::vector<Case> cases{
        {std::string(160, 'a'), true},       {std::string(161, 'a'), false}, {"", false},
        {"It needs a colon: here", false},   {"A [bracket]", false},         {"A \"quote\"", false},
        {"A \u201Cquote\u201D", false},      {"A \u00ABquote\u00BB", false}, {"Missing element 4", false},
        {"Missing Element 4", true},         {"Year 2025 passed", false},    {"Only 202 rows", true},
        {"clicked the wrong thing", false},  {"TYPED too fast", false},      {"See https://example.com", false},
        {"File in /Users/ada/x", false},     {"/tmp is full", false},        {"~ is home", false},
        {"The app is not responding", true},
    };
    for (const auto& c : cases) EXPECT_EQ(EndingSentence::isClean(c.sentence), c.want) << c.sentence;
}

TEST(EndingSentence, ClausesAndReasons) {
    // A semicolon inside straight or curly quotes does not split. Spaces after a split stay, and a
    // closing semicolon yields an empty last clause, just as empty input yields one empty clause.
    EXPECT_EQ(EndingSentence::clauses("a; b \"c; d\"; \u201Ce; f\u201D;"),
              (std::vector<std::string>{"a", " b \"c; d\"", " \u201Ce; f\u201D", ""}));
    EXPECT_EQ(EndingSentence::clauses(""), (std::vector<std::string>{""}));
    struct Case {
        std::string message;
        std::optional<std::string> want;
    };
    // A clause telling the person to turn something on is kept as a second sentence, but "try the
    // menu" is dropped. "NOT RUN:" goes in either case, and so does the window number w3.
    std::vector<Case> cases{
        {"not run: ", std::nullopt},
        {"Could not press element 12; try another", std::nullopt},
        {"Mail has no access; turn on Automation in Settings.", "Mail has no access. Turn on Automation in Settings"},
        {"Mail has no access; try the menu", "Mail has no access"},
        {"  NOT RUN: the window w3 is gone. ", "the window is gone"},
    };
    for (const auto& c : cases) EXPECT_EQ(EndingSentence::reason(c.message), c.want) << c.message;
}

TEST(EndingSentence, Make) {
    ToviCore::Action type = ToviCore::Action::Type{"hello", std::nullopt};
    ToviCore::Action key = ToviCore::Action::Key{"cmd+s"};
    std::string typed = ActionCodec::personFailure(type);
    // Drops the closing character so that make()'s ending can be joined to the same words.
    typed.pop_back();
    std::string keyed = ActionCodec::personFailure(key);
    keyed.pop_back();
    EXPECT_EQ(EndingSentence::make(type, "The app is not responding", nullptr), typed + " after three tries.");
    // The same message is quoted for a key press but left out for typing.
    EXPECT_EQ(EndingSentence::make(key, "The app is not responding", nullptr), keyed + ": The app is not responding.");
    // The colon makes this message fail isClean, so the general ending is used.
    EXPECT_EQ(EndingSentence::make(key, "Options: a, b", nullptr), keyed + " after three tries.");
}

}  // namespace
}  // namespace ToviAgent
