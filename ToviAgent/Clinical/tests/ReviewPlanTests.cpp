/*
 * Follows a physician review from request to finished drafts. A Plan is built from a request and a
 * screen, then composes its two texts from a screen that must still show the same chart. Most
 * tests start from a valid lab trend screen, alter one field and compare the refusal, where an
 * empty string means acceptance. The last test covers the result comparison on its own, including
 * its exact arithmetic.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ToviCore/Screen/ValueCut.h"
#include "ToviAgent/Clinical/ReviewPlan.h"
#include "ToviAgent/Clinical/tests/ReviewTestSupport.h"
#include "ToviPlatform/Data/Dates.h"

namespace ToviAgent {
namespace {

using PhysicianReview::Evidence;
using PhysicianReview::Library;
using PhysicianReview::Plan;
using PhysicianReview::Screen;
using PhysicianReview::Stop;
using ReviewTesting::labTrendScreen;
using ReviewTesting::refusal;

// The part before the bar names the condition and the part after it selects the recipe. The
// capitals differ from the expected topic on purpose, since the plan stores it in lowercase.
constexpr const char* labRequest =
    "Physician review: Type 2 Diabetes | Compare serial labs and prepare a results review task";

std::string field(const std::string& label) { return "Check the visible field \u201C" + label + "\u201D."; }

// Only for recipes that need no literature. With no articles in the index, composing a research
// recipe would be refused.
const Evidence noEvidence{.library = [] { return Library{}; }, .now = [] { return ToviPlatform::Date{}; }};

// Checks the whole path once against full expected texts. The identity values are in the order
// that later checks rely on: MRN, date of birth, encounter, revision.
TEST(ReviewPlan, WorkedExampleComposesBothDraftsExactly) {
    const Plan plan(labRequest, labTrendScreen(), std::nullopt);
    EXPECT_EQ(plan.recipe, PhysicianReview::recipes()[14]);
    EXPECT_EQ(plan.topic, "type 2 diabetes");
    EXPECT_EQ(plan.identity, (std::vector<std::string>{"MRN-20418", "1961-07-14", "ENC-7781", "r12"}));
    EXPECT_FALSE(plan.patient);
    const auto drafts = plan.compose(labTrendScreen(), noEvidence);
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0].first, "EHR addendum draft");
    EXPECT_EQ(drafts[0].second, ReviewTesting::labTrendAddendum);
    EXPECT_EQ(drafts[1].first, "Task draft");
    EXPECT_EQ(drafts[1].second, ReviewTesting::labTrendTask);
}

// With a bar, there must be exactly two parts, a condition that is not blank, and the recipe's
// full wording; dropping the single word "a" is enough to be refused. "diabetes" does not stand
// for the visible "type 2 diabetes". Without a bar, an approved proposal is needed and the request
// must still name the visible condition in full.
TEST(ReviewPlan, RequestsResolveOrAreRefused) {
    const Screen screen = labTrendScreen();
    const struct {
        std::string request;
        std::optional<PhysicianReview::Recipe> approved;
        std::string refusal;
    } cases[] = {
        {labRequest, std::nullopt, ""},
        {"Physician review: a | b | c", std::nullopt, Plan::usageRefusal},
        {"Physician review: | Compare serial labs and prepare a results review task", std::nullopt, Plan::usageRefusal},
        {"Physician review: type 2 diabetes | compare serial labs and prepare results review task", std::nullopt,
         Plan::usageRefusal},
        {"Physician review: research the treatment plan and draft an email to the patient", std::nullopt,
         Plan::usageRefusal},
        {"Physician review: diabetes | Compare serial labs and prepare a results review task", std::nullopt,
         Screen::modeRefusal},
        {"Physician review: type 2 diabetes, lab trends into a task draft", PhysicianReview::recipes()[14], ""},
        {"Physician review: diabetes lab trends into a task draft", PhysicianReview::recipes()[14],
         Plan::unnamedRefusal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&] { (void)Plan(c.request, screen, c.approved); }), c.refusal) << c.request;
}

// Values are refused, not tidied: a trailing space or a line break fails, as do placeholders such
// as "pending" and "N/A". The limit is 450 characters, so 451 gets the separate message about
// length. A value carrying the cut marker gets that message too, while a bare ellipsis gets the
// ordinary one.
TEST(ReviewPlan, ValuesMustBeUsable) {
    const std::string check = field("Urgency");
    const std::string tooLong = "The visible field \u201CUrgency\u201D is too long to read whole.";
    // A fact the element reader cut: its head, the ellipsis, the marker and its tail.
    const std::string cut = std::string(299, 'a') + "\u2026" + std::string(ToviCore::valueCutMarker) + "aa";
    const struct {
        std::string value;
        std::string refusal;  // empty: usable
    } cases[] = {
        {"Routine", ""},
        {"Routine ", check},
        {"Routine\u2026", check},
        {"pending", check},
        {"N/A", check},
        {"-", check},
        {"Rou\ntine", check},
        {"Unknown", check},
        {std::string(450, 'a'), ""},
        {std::string(451, 'a'), tooLong},
        {cut, tooLong},
        {"", check},
    };
    for (const auto& c : cases) {
        Screen screen = labTrendScreen();
        screen.fields["Urgency"] = c.value;
        EXPECT_EQ(refusal([&] { (void)screen.value("Urgency"); }), c.refusal) << c.value;
    }
    // An absent field reads the same as an unusable one, so callers handle a single kind of
    // refusal.
    EXPECT_EQ(refusal([&] { (void)labTrendScreen().value("Missing"); }), field("Missing"));
}

// All of these stop the constructor, before anything is composed. The plan status is matched with
// its capitals, which is why "signed" is refused. Revision and follow-up go through the usual
// value rules, so a placeholder or a blank asks for that field.
TEST(ReviewPlan, ChartChecksOfThePlan) {
    const struct {
        std::string label, value, refusal;
    } cases[] = {
        {"Plan status", "signed", Plan::urgencyRefusal}, {"Urgency", "Urgent", Plan::urgencyRefusal},
        {"Review mode", "Edit", Screen::modeRefusal},    {"Revision", "pending", field("Revision")},
        {"Follow-up", "", field("Follow-up")},
    };
    for (const auto& c : cases) {
        Screen screen = labTrendScreen();
        screen.fields[c.label] = c.value;
        EXPECT_EQ(refusal([&] { (void)Plan(labRequest, screen, std::nullopt); }), c.refusal) << c.label;
    }
}

// The channel must equal the destination's own name, capitals included, so "portal" fails where
// "Portal" passes.
TEST(ReviewPlan, PatientDestinationsNeedTheirApprovedChannel) {
    const std::string request =
        "Physician review: type 2 diabetes | Prepare a discharge call and a patient portal draft";
    for (const auto& [channel, expected] : std::vector<std::pair<std::string, std::string>>{
             {"Portal", ""}, {"Email", Plan::channelRefusal}, {"portal", Plan::channelRefusal}}) {
        Screen screen = labTrendScreen();
        screen.fields["Approved channel"] = channel;
        screen.fields["Patient instructions"] = "Take the new dose with breakfast.";
        EXPECT_EQ(refusal([&] { (void)Plan(request, screen, std::nullopt); }), expected) << channel;
    }
    // This screen has the right channel but no patient instructions, and the plan is refused at
    // construction instead of producing a letter with a gap.
    Screen screen = labTrendScreen();
    screen.fields["Approved channel"] = "Portal";
    EXPECT_EQ(refusal([&] { (void)Plan(request, screen, std::nullopt); }), field("Patient instructions"));
}

// The letter takes only the patient instructions and the follow-up from the chart. The discharge
// change, home support and call concern are filled in because the recipe needs them, yet none may
// appear in the text the patient reads.
TEST(ReviewPlan, PatientMessageIsTheFixedLetter) {
    Screen screen = labTrendScreen();
    screen.fields["Approved channel"] = "Portal";
    screen.fields["Patient instructions"] = "Take the new dose with breakfast.";
    // The visible document must be the recipe's source, or composing is refused.
    screen.fields["Document"] = "Transition call";
    screen.fields["Discharge change"] = "Metformin dose raised";
    screen.fields["Home support"] = "Daughter visits daily";
    screen.fields["Call concern"] = "Dizziness";
    const Plan plan("Physician review: type 2 diabetes | Prepare a discharge call and a patient portal draft", screen,
                    std::nullopt);
    const auto drafts = plan.compose(screen, noEvidence);
    EXPECT_EQ(drafts[1].first, "Portal draft");
    EXPECT_EQ(drafts[1].second,
              "Hello,\n\nHere is the plan from your visit.\nTake the new dose with breakfast.\n\nNext step\n"
              "Visit in 3 months\n\nPlease contact the care team with questions about your plan.");
}

// The plan is made on an untouched screen and each row composes from a changed one. A new process,
// lost address or new revision means the chart moved. The wrong document, a source MRN one digit
// off or an unfinished source fails verification. The last row passes all of those and is stopped
// by the comparison, because the units no longer agree.
TEST(ReviewPlan, ValidateAndComposeCatchAChangedChart) {
    const Plan plan(labRequest, labTrendScreen(), std::nullopt);
    const struct {
        std::function<void(Screen&)> change;
        std::string refusal;
    } cases[] = {
        {[](Screen& s) { s.app.pid = 78; }, Plan::changedRefusal},
        {[](Screen& s) { s.url.reset(); }, Plan::changedRefusal},
        {[](Screen& s) { s.fields["Revision"] = "r13"; }, Plan::changedRefusal},
        {[](Screen& s) { s.fields["Condition"] = "Asthma"; }, Screen::modeRefusal},
        {[](Screen& s) { s.fields["Document"] = "Pathology"; }, Plan::sourceRefusal},
        {[](Screen& s) { s.fields["Source MRN"] = "MRN-20419"; }, Plan::sourceRefusal},
        {[](Screen& s) { s.fields["Source status"] = "Draft"; }, Plan::sourceRefusal},
        {[](Screen& s) { s.fields.erase("Source DOB"); }, field("Source DOB")},
        {[](Screen& s) { s.fields["Current result"] = "A1c 7.4 mmol/mol on 2025-04-01 final"; },
         PhysicianReview::compareRefusal},
    };
    for (const auto& c : cases) {
        Screen screen = labTrendScreen();
        c.change(screen);
        EXPECT_EQ(refusal([&] { (void)plan.compose(screen, noEvidence); }), c.refusal);
    }
}

TEST(ReviewPlan, MedicationListsThatDifferAreFlagged) {
    const std::string request =
        "Physician review: type 2 diabetes | Reconcile the medication lists and draft a pharmacy clarification";
    const std::string warning =
        "The three source entries are not identical. Resolve active use with the patient and pharmacy.";
    // Only the pharmacy entry varies, so a single differing source must put the warning in both
    // drafts, and three equal ones must leave it out of both.
    for (const bool same : {true, false}) {
        Screen screen = labTrendScreen();
        screen.fields["Document"] = "Medication reconciliation";
        screen.fields["Home list"] = "Metformin 500 mg";
        screen.fields["Discharge list"] = "Metformin 500 mg";
        screen.fields["Pharmacy record"] = same ? "Metformin 500 mg" : "Metformin 1000 mg";
        const Plan plan(request, screen, std::nullopt);
        const auto drafts = plan.compose(screen, noEvidence);
        EXPECT_EQ(drafts[0].second.find(warning) != std::string::npos, !same);
        EXPECT_EQ(drafts[1].second.find(warning) != std::string::npos, !same);
    }
}

// The subtraction must be exact in decimal: in binary floating point 4.2 minus 4.5 gives
// -0.2999999999999998, not -0.3. Eight digits before the point and six after are accepted, one
// more of either is refused, and trailing zeros vanish from the answer. Analyte and unit must
// match exactly, so "mmol/l" against "mmol/L" fails. The words after "on" are not checked as
// dates, as "a b" shows.
TEST(CompareResults, ExactDecimalDifferences) {
    const struct {
        std::string prior, current, sentence;
    } cases[] = {
        {"Potassium 4.5 mmol/L on 2025-03-01 final", "Potassium 4.2 mmol/L on 2025-04-01 final",
         "Potassium change (current minus prior) \u2014 -0.3 mmol/L. Verify dates and specimen comparability."},
        {"A1c 8.1 % on 2025-01-02 final", "A1c 7.4 % on 2025-04-01 final",
         "A1c change (current minus prior) \u2014 -0.7 %. Verify dates and specimen comparability."},
        {"LDL 100 mg/dL on a b", "LDL 112 mg/dL on c d",
         "LDL change (current minus prior) \u2014 12 mg/dL. Verify dates and specimen comparability."},
        {"X 0.1 u on a b", "X 0.3 u on a b",
         "X change (current minus prior) \u2014 0.2 u. Verify dates and specimen comparability."},
        {"X 99999999.999999 u on a b", "X 0.000001 u on a b",
         "X change (current minus prior) \u2014 -99999999.999998 u. Verify dates and specimen comparability."},
        {"X 4.50 u on a b", "X 4.50 u on a b",
         "X change (current minus prior) \u2014 0 u. Verify dates and specimen comparability."},
        {"Potassium 4.5 mmol/l on a b", "Potassium 4.2 mmol/L on a b", ""},
        {"Potassium 4.5 mmol/L on a b", "Potassium 4,2 mmol/L on a b", ""},
        {"Potassium 4.5 mmol/L on a b", "Potassium 4.2.1 mmol/L on a b", ""},
        {"Potassium 4.5 mmol/L on a b", "Potassium  4.2 mmol/L on a b", ""},
        {"Potassium 4.5 mmol/L on a b", "Sodium 4.2 mmol/L on a b", ""},
        {"Potassium 4.5 mmol/L at a b", "Potassium 4.2 mmol/L at a b", ""},
        {"Potassium 123456789 mmol/L on a b", "Potassium 4.2 mmol/L on a b", ""},
        {"Potassium 4.1234567 mmol/L on a b", "Potassium 4.2 mmol/L on a b", ""},
        {"Potassium .5 mmol/L on a b", "Potassium 4.2 mmol/L on a b", ""},
    };
    // An empty sentence marks a row that must be refused. For the others, a refusal leaves the
    // result empty, so the comparison with the sentence fails.
    for (const auto& c : cases) {
        std::string got;
        const std::string stop = refusal([&] { got = PhysicianReview::compareResults(c.prior, c.current); });
        if (c.sentence.empty())
            EXPECT_EQ(stop, PhysicianReview::compareRefusal) << c.current;
        else
            EXPECT_EQ(got, c.sentence) << c.current;
    }
}

}  // namespace
}  // namespace ToviAgent
