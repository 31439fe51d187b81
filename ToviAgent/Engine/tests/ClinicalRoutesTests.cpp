/*
 * Checks which requests take the clinical routes, with tables of requests and expected answers.
 * PhysicianReview decides from the text alone, while ClinicalPlanning::applies also needs a look
 * at the screen, which chart() builds. Many rows differ from an accepted request by a word or a
 * mark, so that each pins down one rule.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Clinical/PhysicianReview.h"
#include "ToviAgent/Steps/ChartChecks.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using ToviTesting::element;

// `direct` is the index of the fixed phrasing that the request matches, or empty when it matches
// none.
struct ReviewCase {
    std::string request;
    bool handled;
    std::optional<std::size_t> direct;
};

class Reviews : public testing::TestWithParam<ReviewCase> {};

// A request is handled either by its prefix or as a fixed phrasing. With the prefix, directRequest
// stays empty even if a fixed phrasing follows it.
TEST_P(Reviews, ArePrefixedOrOneOfTheFixedPhrasings) {
    EXPECT_EQ(PhysicianReview::handles(GetParam().request), GetParam().handled) << GetParam().request;
    EXPECT_EQ(PhysicianReview::directRequest(GetParam().request), GetParam().direct) << GetParam().request;
}

// The prefix needs its colon, but nothing has to follow it. A fixed phrasing must be the whole
// request: a comma before "and" or a final mark does no harm, while a colon after "Research" or an
// added "today" breaks the match.
INSTANTIATE_TEST_SUITE_P(
    Requests, Reviews,
    testing::Values(
        ReviewCase{"  physician REVIEW: anything  ", true, std::nullopt},
        ReviewCase{"Physician review:", true, std::nullopt},
        ReviewCase{"Physician review anything", false, std::nullopt},
        ReviewCase{"review the physician", false, std::nullopt},
        ReviewCase{"Research the treatment plan, and draft an email to the patient!", true, 0},
        ReviewCase{"Find the latest research on PubMed and draft an update for this patient\u2019s chart.", true, 1},
        ReviewCase{"Research: the treatment plan and draft an email to the patient", false, std::nullopt},
        ReviewCase{"Research the treatment plan and draft an email to the patient today", false, std::nullopt},
        ReviewCase{"Physician review: research the treatment plan and draft an email to the patient", true,
                   std::nullopt}));

// A chart with a note field, an e-mail field and a collapsed section, as the application lists them.
ToviCore::Observation chart(bool seenFields = false, bool triangle = true) {
    std::vector<ToviCore::UIElementInfo> elements{
        element({.id = 1, .role = "heading", .label = "Chart: Jordan Lee"}),
        element({.id = 2, .role = "textarea", .label = "EHR addendum draft", .seen = seenFields}),
        element({.id = 3, .role = "textarea", .label = "Email draft", .seen = seenFields}),
    };
    // Left out on demand, to show that the route needs a section it can open.
    if (triangle) elements.push_back(element({.id = 4, .role = "disclosuretriangle", .label = "Lab history"}));
    return ToviTesting::look({.elements = std::move(elements)});
}

struct DraftCase {
    std::string request;
    bool applies;
};

class ChartDrafts : public testing::TestWithParam<DraftCase> {};

TEST_P(ChartDrafts, NeedTheWordsOfBothDraftsAndNoRelease) {
    EXPECT_EQ(ClinicalPlanning::applies(GetParam().request, chart()), GetParam().applies) << GetParam().request;
}

// "Do not sign or send" is accepted, but a further "and send it" asks for a release and turns the
// request down. "Write" passes together with "unsigned" and fails without it. An opening "Tovi,"
// is allowed, "Now," is not.
INSTANTIATE_TEST_SUITE_P(
    Requests, ChartDrafts,
    testing::Values(
        DraftCase{"Please draft an unsigned chart note and a patient email, do not sign or send", true},
        DraftCase{"Please draft an unsigned chart note and a patient email, do not sign or send and send it", false},
        DraftCase{"Now, draft an unsigned chart note and a patient email", false},
        DraftCase{"Could you help me write an unsigned chart note and a patient email", true},
        DraftCase{"Tovi, draft the chart addendum and an email, unsigned", true},
        DraftCase{"Draft exactly an unsigned chart note and a patient email", false},
        DraftCase{"Send the unsigned chart note draft and email", false},
        DraftCase{"Draft an unsigned chart note and email, don't submit", true},
        DraftCase{"Draft an unsigned note and a patient email", false},  // no chart word
        DraftCase{"Write a chart note and a patient email", false}));    // no draft word

// The request stays the same throughout, so only the screen decides.
TEST(ChartDrafts, NeedTheChartReadFromTheApplication) {
    const std::string request = "Please draft an unsigned chart note and a patient email";
    EXPECT_TRUE(ClinicalPlanning::applies(request, chart()));
    EXPECT_FALSE(ClinicalPlanning::applies(request, chart(true))) << "fields read from the picture only";
    EXPECT_FALSE(ClinicalPlanning::applies(request, chart(false, false))) << "no section to open";
}

}  // namespace
}  // namespace ToviAgent
