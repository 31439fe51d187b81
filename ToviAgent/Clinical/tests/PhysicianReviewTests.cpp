/*
 * Guards the recipe table and the matching that turns a loosely worded request into one recipe.
 * The table test fixes size, uniqueness and row order; the others send requests through the
 * proposal function and expect one exact recipe or none.
 */
#include <gtest/gtest.h>

#include <set>

#include "ToviAgent/Clinical/PhysicianReview.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {
namespace {

namespace Text = ToviPlatform::Text;
using PhysicianReview::recipes;

// Order matters: the first ten rows are the research ones, and other tests pick the lab trends
// recipe by index 14. Requests are lowercased before counting, so two that differ only in case
// would fail.
TEST(ReviewRecipes, FortyWithDistinctRequestsAndSources) {
    ASSERT_EQ(recipes().size(), 40u);
    std::set<std::string> requests, sources;
    for (std::size_t i = 0; i < recipes().size(); ++i) {
        const auto& r = recipes()[i];
        requests.insert(Text::lowercased(r.request));
        sources.insert(r.source);
        EXPECT_EQ(r.fields.size(), 3u) << r.request;
        EXPECT_EQ(r.research, i < 10) << r.request;
    }
    EXPECT_EQ(requests.size(), 40u);
    EXPECT_EQ(sources.size(), 40u);
    EXPECT_EQ(recipes()[14].source, "Lab trends");
    EXPECT_EQ(recipes()[14].fields, (std::vector<std::string>{"Prior result", "Current result", "Reference interval"}));
}

// Every recipe is proposed by naming its source into its destination, with PubMed exactly for research.
TEST(ReviewRecipes, EachIsProposedBySourceIntoDestination) {
    for (const auto& recipe : recipes()) {
        const std::string request = "Physician review: " + recipe.source + " into " + recipe.destination;
        const std::string withPubMed = request + " with PubMed";
        EXPECT_EQ(PhysicianReview::proposal(recipe.research ? withPubMed : request), recipe) << recipe.request;
        EXPECT_EQ(PhysicianReview::proposal(recipe.research ? request : withPubMed), std::nullopt) << recipe.request;
    }
}

struct ProposalCase {
    std::string request;
    std::optional<std::size_t> row;  // 1-based
};

// A proposal needs the opening phrase, one source and one destination. Two of each is ambiguous,
// "plan and history" breaks up the source name, and a bar rules a proposal out. Row 1 is research
// and needs PubMed; row 15 must not mention it.
TEST(ReviewRecipes, Proposals) {
    const ProposalCase cases[] = {
        {"Physician review: from the plan history, write an email draft with PubMed", 1},
        {"Physician review: from the plan history, write an email draft", std::nullopt},
        {"Physician review: lab trends into a task draft", 15},
        {"Physician review: lab trends into a task draft, PubMed", std::nullopt},
        {"Physician review: home monitoring, lab trends, task draft and agenda draft", std::nullopt},
        {"Physician review: plan and history, email draft, pubmed", std::nullopt},
        {"Physician review: lab trends | task draft", std::nullopt},
        {"Lab trends into a task draft", std::nullopt},
        {"PHYSICIAN REVIEW: LAB-TRENDS into TASK DRAFT", 15},
    };
    for (const auto& c : cases) {
        const auto proposed = PhysicianReview::proposal(c.request);
        if (!c.row)
            EXPECT_EQ(proposed, std::nullopt) << c.request;
        else
            EXPECT_EQ(proposed, recipes()[*c.row - 1]) << c.request;
    }
}

// The single space at each end lets a phrase wrapped in spaces match whole words only, even at the
// start or end of the text.
TEST(ReviewRecipes, WordsDropApostrophesAndBreakOnEverythingElse) {
    EXPECT_EQ(PhysicianReview::paddedWords("The patient's  LAB-trends\n"), " the patients lab trends ");
    EXPECT_EQ(PhysicianReview::paddedWords("Patient\u2019s"), " patients ");
}

}  // namespace
}  // namespace ToviAgent
