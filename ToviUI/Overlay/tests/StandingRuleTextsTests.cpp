/*
 * Checks the words and symbols shown for standing rules, from a single sentence up to the
 * indicator that sums up all of them. The indicator's help is compared with the summary of the
 * same rules, so the two texts have to stay in step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ToviUI/Overlay/StandingRuleTexts.h"

namespace ToviUI {
namespace {

using namespace StandingRuleTexts;

// The match is exact and case counts, so "Snap" gets the same fallback ear as an unknown or empty
// trigger.
TEST(StandingRuleTexts, SymbolsByExactTrigger) {
    struct Case {
        const char* trigger;
        const char* symbol;
    };
    for (const auto& c :
         {Case{"snap", "hand.raised"}, Case{"clap", "hands.clap"}, Case{"whistle", "music.note"},
          Case{"knock", "door.left.hand.closed"}, Case{"Snap", "ear"}, Case{"", "ear"}, Case{"cough", "ear"}})
        EXPECT_EQ(symbol(c.trigger), c.symbol) << c.trigger;
}

TEST(StandingRuleTexts, SentenceAndPausedLine) {
    EXPECT_EQ(sentence("When you snap your fingers", "open my mail"), "When you snap your fingers: open my mail");
    // No reason means no line at all, rather than an empty "Paused: ".
    EXPECT_EQ(pausedLine(std::nullopt), std::nullopt);
    EXPECT_EQ(pausedLine("the microphone is off"), "Paused: the microphone is off");
    EXPECT_EQ(removeLabel("When you clap: stop"), "Remove rule: When you clap: stop");
}

const RuleLine snap{.sentence = "When you snap your fingers: open my mail"};
const RuleLine clap{.sentence = "When you clap: stop the music"};

struct SummaryCase {
    const char* what;
    std::vector<RuleLine> rules;
    std::optional<std::string> summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.what; }

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, CountsAndJoinsTheSentences) {
    EXPECT_EQ(summary(GetParam().rules), GetParam().summary) << GetParam().what;
}

// One rule is introduced without a number, while two get a count and are joined with "; ". A pause
// is told only when the first rule carries it, so the last row's summary equals that of the
// unpaused pair.
INSTANTIATE_TEST_SUITE_P(
    Table, Summary,
    ::testing::Values(
        SummaryCase{"no rules", {}, std::nullopt},
        SummaryCase{"one", {snap}, "Rule in force: When you snap your fingers: open my mail"},
        SummaryCase{"two",
                    {snap, clap},
                    "2 rules in force: When you snap your fingers: open my mail; When you clap: stop the music"},
        SummaryCase{"one, paused",
                    {RuleLine{snap.sentence, "listening is off"}},
                    "Rule in force: When you snap your fingers: open my mail. Paused: listening is off"},
        SummaryCase{"only the first rule's pause is told",
                    {snap, RuleLine{clap.sentence, "listening is off"}},
                    "2 rules in force: When you snap your fingers: open my mail; When you clap: stop the music"}));

TEST(StandingRuleTexts, TheIndicator) {
    // Without rules there is nothing to indicate.
    EXPECT_EQ(indicator({}), std::nullopt);
    const std::vector<RuleLine> one{snap};
    // With a single rule the count keeps its default, and the summary can be dereferenced because
    // the list is not empty.
    EXPECT_EQ(indicator(one), (Indicator{.symbol = "ear", .help = *summary(one)}));
    // The paused rule sits in the middle on purpose: a pause anywhere changes the symbol, although
    // the summary would not mention this one.
    const std::vector<RuleLine> paused{snap, RuleLine{clap.sentence, "busy"}, clap};
    const auto shown = indicator(paused);
    // Stops the test here if there is no indicator, since the lines below dereference it.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->symbol, "ear.trianglebadge.exclamationmark");
    EXPECT_EQ(shown->count, "3");
    EXPECT_TRUE(shown->paused);
    EXPECT_FALSE(anyPaused(one));
}

}  // namespace
}  // namespace ToviUI
