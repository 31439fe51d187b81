/*
 * Pins how decision answers and questions are compared, and how an answer finds the probability of
 * its own choice. The lookup goes by label and gives nothing when the label has no entry; equality
 * covers every answer field, and for questions both the kind and its options.
 */
#include <gtest/gtest.h>

#include "ToviCore/Models/DecisionVocabulary.h"

using namespace ToviCore;

TEST(DecisionAnswerProbability, ChosenLabelEntry) {
    DecisionAnswer answer{.choice = "3", .probabilities = {{"3", 0.75}, {"none", 0.25}}};
    EXPECT_EQ(answer.choiceProbability(), 0.75);

    // Label 7 has no entry, so the result is absent, not zero.
    DecisionAnswer missing{.choice = "7", .probabilities = {{"3", 0.75}}};
    EXPECT_FALSE(missing.choiceProbability());

    // Without a choice there is no label to look up, even though the map has an entry.
    DecisionAnswer yesNo{.probabilities = {{"yes", 0.9}}, .yes = 0.9};
    EXPECT_FALSE(yesNo.choiceProbability());
}

TEST(DecisionAnswerEquality, AllFourFields) {
    DecisionAnswer base{"a", {{"a", 0.5}, {"b", 0.5}}, 0.8, std::nullopt};
    // The same pairs written in another order are equal, since maps compare by key.
    EXPECT_EQ(base, (DecisionAnswer{"a", {{"b", 0.5}, {"a", 0.5}}, 0.8, std::nullopt}));
    auto other = base;
    other.probabilities["b"] = 0.4;
    EXPECT_NE(other, base);
    other = base;
    other.confidence.reset();
    EXPECT_NE(other, base);
    other = base;
    // Zero is a present value and differs from the absent one in base.
    other.yes = 0.0;
    EXPECT_NE(other, base);
    other = base;
    other.choice = "b";
    EXPECT_NE(other, base);
}

TEST(DecisionQuestionKind, EqualityByCaseAndOptions) {
    const std::vector<DecisionOption> options{{"1", "Send button"}, {"none", "no element"}};
    EXPECT_EQ(DecisionQuestion::Kind::yesNo(), DecisionQuestion::Kind::yesNo());
    EXPECT_EQ(DecisionQuestion::Kind::choice(options), DecisionQuestion::Kind::choice(options));
    EXPECT_NE(DecisionQuestion::Kind::choice(options), DecisionQuestion::Kind::yesNo());
    // The order of the options counts.
    EXPECT_NE(DecisionQuestion::Kind::choice(options), DecisionQuestion::Kind::choice({options[1], options[0]}));
    // A choice with no options keeps its own case and does not collapse into yesNo.
    EXPECT_NE(DecisionQuestion::Kind::choice({}), DecisionQuestion::Kind::yesNo());

    DecisionQuestion q{"target", "Which element?", DecisionQuestion::Kind::choice(options)};
    ASSERT_TRUE(q.kind.asChoice());
    EXPECT_EQ(q.kind.asChoice()->options.size(), 2u);
    EXPECT_NE(q, (DecisionQuestion{"target", "Which element?", DecisionQuestion::Kind::yesNo()}));
}
