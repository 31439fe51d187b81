/*
 * Checks the rules for drafting into a chart: which fields a request leaves eligible, which action
 * reaches a section or draft area, what two drafts must look like, when a patient draft needs a
 * privacy review, and how the form may change between looks. Refusals arrive as a thrown Stop,
 * whose text is compared with the expected constant. The looks come from ChartTesting::chartLook
 * and are altered by element index, so these tests depend on the order of its rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAgent/Steps/ChartChecks.h"
#include "ToviAgent/Steps/ChartReadings.h"
#include "ToviAgent/Steps/tests/ChartTestSupport.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent::ClinicalPlanning {
namespace {

using PhysicianReview::Stop;
using ToviCore::Action;
using ToviCore::Target;
using ToviTesting::element;

// Returns the text of the Stop that the work throws, or an empty string when it goes through.
// Other exceptions are not caught here and fail the test.
std::string refusal(const std::function<void()>& work) {
    try {
        work();
    } catch (const Stop& stop) {
        return stop.what();
    }
    return {};
}

// A request naming no particular kind of message leaves all six fields. Naming a patient email
// drops "Email draft" and "Patient note", while asking for a team handoff keeps that field in
// place of the email. The fields stay in the order they were given.
TEST(ChartDestinations, TheRequestNarrowsTheEmptyFields) {
    const std::vector<std::string> fields{"Chart patient summary", "EHR note",     "Patient email",
                                          "Patient note",          "Team handoff", "Email draft"};
    EXPECT_EQ(eligibleFields(fields, "Draft a note and a message"), fields);
    EXPECT_EQ(eligibleFields(fields, "Draft a chart note and an email to the patient"),
              (std::vector<std::string>{"Chart patient summary", "EHR note", "Patient email"}));
    EXPECT_EQ(eligibleFields(fields, "Draft a note and a patient email"),
              eligibleFields(fields, "Draft a note and an email for our patient"));
    EXPECT_EQ(eligibleFields(fields, "Draft a note and a team handoff"),
              (std::vector<std::string>{"Chart patient summary", "EHR note", "Team handoff"}));
    EXPECT_EQ(eligibleFields(fields, "Draft a note, a patient email and a separate handoff"),
              eligibleFields(fields, "Draft a note and a patient email"))
        << "a patient email comes first";
}

ToviCore::Observation look() { return ChartTesting::chartLook(); }

// Without text the name is taken as a section to click open; with text it is a draft area to type
// into. Typing replaces the content and does not submit.
TEST(ChartControl, OpensTheOneClosedSectionAndTypesIntoTheOneEmptyArea) {
    EXPECT_EQ(action(look(), "History", std::nullopt), Action(Action::Click{.target = Target::element(6)}));
    EXPECT_EQ(action(look(), "Email draft", "Hello"),
              Action(Action::Type{.text = "Hello", .into = Target::element(9), .replace = true, .submit = false}));

    // A second area with the same label leaves no single target, so the step is refused instead of
    // picking one.
    auto twice = look();
    twice.elements.push_back(element({.id = 30, .role = "textarea", .label = "Email draft"}));
    auto filled = ChartTesting::chartLook(1, "Seen.");
    auto disabled = look();
    // Index 5 is the History row, whose id is 6; likewise index 8 below is the email area with id
    // 9.
    disabled.elements[5].enabled = false;
    auto seen = look();
    seen.elements[8].seen = true;
    const std::vector<std::function<void()>> refused{
        [&] { (void)action(twice, "Email draft", "x"); },
        [&] { (void)action(filled, "EHR addendum draft", "x"); },
        [&] { (void)action(look(), "Labs", std::nullopt); },  // already open
        [&] { (void)action(disabled, "History", std::nullopt); },
        [&] { (void)action(seen, "Email draft", "x"); },
        [&] { (void)action(look(), "History", "x"); },  // a section is no draft area
        [&] { (void)action(look(), "Sign", std::nullopt); },
    };
    // Every case gives the same refusal, whether the control is ambiguous, filled, open, disabled,
    // found by sight or absent.
    for (const auto& work : refused) EXPECT_EQ(refusal(work), controlChanged);
}

Documents two(std::string first, std::string second = "Dear Ana, see you soon.") {
    return {.drafts = {{.field = "EHR note", .text = std::move(first)}, {.field = "Patient email", .text = second}}};
}

// The targets are listed in the reverse order of the drafts, which does not matter. A draft of
// 4000 letters passes and one of 4001 is refused.
TEST(ChartDrafts, TwoCompleteDraftsForExactlyTheTargets) {
    const std::vector<std::string> targets{"Patient email", "EHR note"};
    EXPECT_NO_THROW(validate(two("Line one\nLine two"), targets));
    EXPECT_NO_THROW(validate(two(std::string(4000, 'a')), targets));
    Documents three = two("a");
    three.drafts.push_back({.field = "EHR note", .text = "b"});
    Documents same = two("a");
    same.drafts[1].field = "EHR note";
    // In order: a third draft, two drafts for one field, only whitespace, one letter too many,
    // then a tab, a carriage return and invisible or control characters. A line feed is the one
    // control character accepted above.
    const std::vector<Documents> bad{
        three,           same,           two("   \n"),     two(std::string(4001, 'a')), two("a\tb"), two("a\rb"),
        two("a\u200db"), two("\ufeffa"), two("a", "b\x01")};
    for (const auto& documents : bad) EXPECT_EQ(refusal([&] { validate(documents, targets); }), incompleteDrafts);
    // Both drafts are well formed here, but one target has no draft and the patient email was not
    // asked for.
    EXPECT_EQ(refusal([&] { validate(two("a"), {"EHR note", "Team handoff"}); }), incompleteDrafts);
}

// The preliminary choice is what the internal-details check looks for in the patient draft.
Input privacyInput(std::string request, std::string choice = "Riverside Clinic") {
    return Input{.request = std::move(request),
                 .preliminary = Assessment{.open = {}, .anchor = "", .findings = "", .choice = choice, .basis = ""}};
}

// With ids kept out, a run of seven digits such as 5551234 needs a review and the six digits of
// 555123 do not. MRN-004512 also has just six digits, so its capital prefix is what makes it
// count; the lower-case form passes.
TEST(ChartPrivacy, PatientDraftsLeakingWhatTheRequestKeptOutNeedAReview) {
    const std::string ids = "Draft a chart note and a patient email; keep ids out of the patient email";
    EXPECT_TRUE(needsPrivacyReview(two("a", "Your record MRN-004512 is ready."), privacyInput(ids)));
    EXPECT_TRUE(needsPrivacyReview(two("a", "Call 5551234 to book."), privacyInput(ids)));
    EXPECT_FALSE(needsPrivacyReview(two("a", "Call 555123 to book."), privacyInput(ids)));
    EXPECT_FALSE(needsPrivacyReview(two("MRN-004512", "Hello."), privacyInput(ids))) << "only patient drafts";
    EXPECT_FALSE(needsPrivacyReview(two("a", "Your record mrn-004512."), privacyInput(ids))) << "capitals only";

    // The choice is matched in any letter case but as whole words, so "Clinics" does not match
    // "Clinic". A blank choice matches nothing.
    const std::string internal = "Draft a chart note and a patient email; keep internal details out of it";
    EXPECT_TRUE(needsPrivacyReview(two("a", "We chose riverside clinic."), privacyInput(internal)));
    EXPECT_FALSE(needsPrivacyReview(two("a", "We chose Riverside Clinics."), privacyInput(internal)));
    EXPECT_FALSE(needsPrivacyReview(two("a", "We chose Riverside Clinic."), privacyInput(internal, "  ")));

    const std::string research = "Draft a note and a patient email without research details";
    EXPECT_TRUE(needsPrivacyReview(two("a", "A PubMed review says so."), privacyInput(research)));
    EXPECT_FALSE(needsPrivacyReview(two("a", "A meta-analysis says so."), privacyInput(research)));

    // Mentioning ids is not enough: without wording such as "keep out" or "without", even a record
    // number passes.
    EXPECT_FALSE(needsPrivacyReview(two("a", "MRN-004512"), privacyInput("Draft a note and a patient email, ids")))
        << "no exclusion word";
}

// The addendum area already holds text, which leaves the email area alone. The open Labs section
// supplies the evidence. Once targets are chosen they are passed on as given, even "A" and "B",
// which the form does not have.
TEST(ChartFormSteps, InputOffersTheEligibleEmptyFieldsUntilTargetsAreChosen) {
    const Form form = *Form::read(ChartTesting::chartLook(1, "Seen today.")).chart;
    const Input input = form.input("Draft a note and an email", {"History"}, std::nullopt);
    EXPECT_EQ(input.fields, std::vector<std::string>{"Email draft"}) << "a field with content is never offered";
    EXPECT_EQ(input.evidence, (std::vector<DataBlock>{{"Labs", "Labs \u2014 A1c 7.2 Fasting glucose 131"}}));
    EXPECT_EQ(input.availableSections, std::vector<std::string>{"History"});
    EXPECT_FALSE(input.preliminary);
    EXPECT_EQ(form.input("r", {}, std::vector<std::string>{"A", "B"}).fields, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(form.collapsed(), std::vector<std::string>{"History"});
}

// The chart after History was opened: its row at index 5 turns on and one new row follows it. The
// change runs after that insertion, so rows from index 6 of chartLook onward sit one higher; index
// 8 in a fault is the row chartLook has at 7.
ToviCore::Observation opened(const std::function<void(ToviCore::Observation&)>& change = {}) {
    auto o = ChartTesting::chartLook(2);
    o.elements[5].value = "on";
    o.elements.insert(o.elements.begin() + 6,
                      element({.id = 40, .role = "statictext", .label = "History \u2014 none"}));
    if (change) change(o);
    return o;
}

// The later form is checked against the earlier one. A section that is not on the form has its own
// refusal; other mismatches share one.
TEST(ChartFormSteps, OpeningASectionMayOnlyInsertRowsAfterItsOwnRow) {
    const Form before = *Form::read(ChartTesting::chartLook()).chart;
    EXPECT_NO_THROW(Form::read(opened()).chart->checkExpansion("History", before));
    const std::string changed = Form::changedRefusal;
    EXPECT_EQ(refusal([&] { Form::read(opened()).chart->checkExpansion("Allergies", before); }),
              Form::missingSectionRefusal);
    const std::vector<std::function<void(ToviCore::Observation&)>> faults{
        [](auto& o) { o.elements[2].value = "off"; },  // closes another section
        [](auto& o) {                                  // rows elsewhere
            o.elements.insert(o.elements.begin() + 3, element({.id = 41, .role = "statictext", .label = "Moved"}));
        },
        [](auto& o) { o.windowTitle = "Other chart"; },
        [](auto& o) { o.elements[8].value = "x"; },
    };
    for (const auto& fault : faults)
        EXPECT_EQ(refusal([&] { Form::read(opened(fault)).chart->checkExpansion("History", before); }), changed);
    // The section must go from closed to open, so comparing a form with itself fails in either
    // state.
    EXPECT_EQ(refusal([&] { before.checkExpansion("History", before); }), changed) << "did not open";
    const Form open = *Form::read(opened()).chart;
    EXPECT_EQ(refusal([&] { open.checkExpansion("History", open); }), changed) << "already open";
}

// The two fields may come in either order. One field, a repeated field, three fields or a field
// that was not offered is refused.
TEST(ChartFormSteps, TheSelectionIsTwoEmptyOfferedFieldsOneNoteOneMessage) {
    const Form form = *Form::read(ChartTesting::chartLook()).chart;
    const std::vector<std::string> offered{"EHR addendum draft", "Email draft"};
    EXPECT_NO_THROW(form.validate({.fields = {"Email draft", "EHR addendum draft"}}, offered));
    const std::vector<Selection> bad{
        {.fields = {"Email draft"}},
        {.fields = {"Email draft", "Email draft"}},
        {.fields = {"Email draft", "EHR addendum draft", "x"}},
        {.fields = {"Email draft", "Other note"}},
    };
    for (const auto& selection : bad)
        EXPECT_EQ(refusal([&] { form.validate(selection, offered); }), Form::destinationsRefusal);
    EXPECT_EQ(refusal([&] { form.validate({.fields = offered}, {"Email draft"}); }), Form::destinationsRefusal);
    // The addendum area now has content, so the selection fails although both fields are still in
    // the offered list.
    const Form written = *Form::read(ChartTesting::chartLook(1, "x")).chart;
    EXPECT_EQ(refusal([&] { written.validate({.fields = offered}, offered); }), Form::destinationsRefusal);
}

}  // namespace
}  // namespace ToviAgent::ClinicalPlanning
