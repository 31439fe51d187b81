/*
 * Checks two separate readings of one chart look, Form for planning and Screen for review. Each
 * read gives either a chart or a refusal sentence. The tests take a fresh chartLook, alter an
 * element found by its id, and read it again to see which refusal or difference results. Equality
 * of two readings is how a changed chart is noticed, and sameTarget decides whether a step still
 * means the same element in a later look. Ids, labels and their order come from
 * ChartTestSupport.h, so an edit there shifts the expectations here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "ToviAgent/Steps/ChartReadings.h"
#include "ToviAgent/Steps/tests/ChartTestSupport.h"

namespace ToviAgent {
namespace {

using ChartTesting::chartLook;
using ClinicalPlanning::DataBlock;
using ClinicalPlanning::Form;
using PhysicianReview::Screen;
using ToviCore::Action;
using ToviCore::Target;
using ToviTesting::element;

// Returns a reference into the look, so assigning through it changes the look itself; adding
// elements afterwards may invalidate it. An unknown id throws, so a mistyped one fails the test
// instead of leaving the look unaltered.
ToviCore::UIElementInfo& byID(ToviCore::Observation& o, std::int64_t id) {
    for (auto& e : o.elements)
        if (e.id == id) return e;
    throw std::logic_error("no element " + std::to_string(id));
}

TEST(ChartForm, ReadsIdentitySectionsEvidenceRowsAndDrafts) {
    const auto read = Form::read(chartLook(1, "Seen today."));
    ASSERT_TRUE(read.chart) << read.refusal;
    const Form& form = *read.chart;
    EXPECT_EQ(form.app, ChartTesting::ehr);
    EXPECT_EQ(form.url, "https://charts.example/448-21");
    EXPECT_EQ(form.window, "Chart");
    EXPECT_EQ(form.headings, std::vector<std::string>{"Ana Ruiz"});
    // Sections come from the disclosure triangles, with their value as the state.
    EXPECT_EQ(form.sections, (std::map<std::string, std::string>{{"Labs", "on"}, {"History", "off"}}));
    // A draft without text stays in the map with an empty value, so its presence is still
    // compared.
    EXPECT_EQ(form.fields,
              (std::map<std::string, std::string>{{"EHR addendum draft", "Seen today."}, {"Email draft", ""}}));
    // The caption of a draft field is neither a row nor evidence.
    EXPECT_EQ(form.rows, (std::vector<std::string>{"section Labs", "text Labs \u2014 A1c 7.2",
                                                   "text Fasting glucose 131", "section History"}));
    // A text that names its section starts a block of its own; the next text without a name joins it.
    EXPECT_EQ(form.evidence, (std::vector<DataBlock>{
                                 {"Labs", ""}, {"Labs", "Labs \u2014 A1c 7.2 Fasting glucose 131"}, {"History", ""}}));
    // written() names just the drafts that hold text, so the empty "Email draft" is missing from
    // it.
    EXPECT_EQ(form.written(), std::set<std::string>{"EHR addendum draft"});
}

TEST(ChartForm, TextBeforeAnySectionStartsABlockOfItsOwn) {
    auto o = chartLook();
    // Placed right after the heading and before the "Labs" triangle, so no section has begun when
    // this text is read. Its block gets an empty name, and the "Labs" block that follows still
    // starts on its own.
    o.elements.insert(o.elements.begin() + 1, element({.id = 20, .role = "statictext", .label = "Allergies: none"}));
    const auto read = Form::read(o);
    ASSERT_TRUE(read.chart);
    EXPECT_EQ(read.chart->evidence.front(), (DataBlock{"", "Allergies: none"}));
    EXPECT_EQ(read.chart->evidence[1], (DataBlock{"Labs", ""}));
}

// A change to the chart look, and the sentence its reading gives.
struct Unreadable {
    const char* name;
    std::function<void(ToviCore::Observation&)> change;
    const char* refusal;
};

// Works for both readings, since each offers a static read that gives a chart and a refusal. Every
// case starts from a new look, so one change cannot hide or cause the refusal of the next.
template <class Chart>
void expectRefusals(const std::vector<Unreadable>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = chartLook();
        c.change(o);
        const auto read = Chart::read(o);
        EXPECT_FALSE(read.chart);
        EXPECT_EQ(read.refusal, c.refusal);
    }
}

TEST(ChartForm, AnUnreadableChartIsRefusedWithItsSentence) {
    // Identity needs a front app and a heading with text. The labels of sections and drafts must
    // be enabled, distinct, not blank, free of control characters and at most 160 bytes; "Labs" on
    // draft 9 clashes with the triangle of that name. A section's value must be exactly on or off.
    // A secure draft, or one read from the picture, refuses the whole chart instead of being
    // dropped from it.
    expectRefusals<Form>({
        {"no front app", [](auto& o) { o.app.reset(); }, Form::identityRefusal},
        {"only an empty heading", [](auto& o) { byID(o, 1).label = ""; }, Form::identityRefusal},
        {"a disabled draft", [](auto& o) { byID(o, 9).enabled = false; }, Form::labelsRefusal},
        {"a repeated label", [](auto& o) { byID(o, 9).label = "Labs"; }, Form::labelsRefusal},
        {"a blank label", [](auto& o) { byID(o, 6).label = "  \n"; }, Form::labelsRefusal},
        {"a control character", [](auto& o) { byID(o, 9).label = "Email\tdraft"; }, Form::labelsRefusal},
        {"161 bytes", [](auto& o) { byID(o, 9).label = std::string(161, 'e'); }, Form::labelsRefusal},
        {"a section neither on nor off", [](auto& o) { byID(o, 6).value = "1"; }, Form::sectionsRefusal},
        {"an empty section value", [](auto& o) { byID(o, 6).value = ""; }, Form::sectionsRefusal},
        {"a secure draft left out", [](auto& o) { byID(o, 9).secure = true; }, Form::fieldsRefusal},
        {"a draft read from the picture left out", [](auto& o) { byID(o, 8).seen = true; }, Form::fieldsRefusal},
    });
    auto o = chartLook();
    // The longest label that passes: 160 bytes are accepted, while 161 are refused above.
    byID(o, 9).label = std::string(160, 'e');
    EXPECT_TRUE(Form::read(o).chart);
    byID(o, 9).label = " Email draft ";  // kept as read
    ASSERT_TRUE(Form::read(o).chart);
    EXPECT_TRUE(Form::read(o).chart->fields.contains(" Email draft "));
}

TEST(ChartForm, FormsDifferWhenTheChartChangesAnywhere) {
    // Dereferenced without a check because the unaltered look is known to read; the first test
    // here covers that.
    const Form first = *Form::read(chartLook()).chart;
    EXPECT_EQ(*Form::read(chartLook(2)).chart, first);  // another look of the same chart
    // Each change touches one thing that a Form holds: process, address, window, heading, section
    // state, row text and draft text. All of them leave the chart readable, so the comparison, not
    // a refusal, has to notice them.
    const std::function<void(ToviCore::Observation&)> changes[] = {
        [](auto& o) { o.app->pid = 78; },
        [](auto& o) { o.url = "https://charts.example/448-22"; },
        [](auto& o) { o.windowTitle = "Chart (2)"; },
        [](auto& o) { byID(o, 1).label = "Ana Ruiz-Lopez"; },
        [](auto& o) { byID(o, 6).value = "on"; },
        [](auto& o) { byID(o, 5).label = "Fasting glucose 140"; },
        [](auto& o) { byID(o, 9).value = "Dear Ana"; },
    };
    for (const auto& change : changes) {
        auto o = chartLook();
        change(o);
        const auto read = Form::read(o);
        ASSERT_TRUE(read.chart);
        EXPECT_FALSE(*read.chart == first);
    }
}

TEST(ChartForm, TheSameTargetIsAnUnchangedUsableElementOfAPlainStep) {
    const auto before = chartLook(1);
    // The two accepted kinds of step: a plain left click on element 10, and typing that replaces
    // the content of element 9.
    const Action click{Action::Click{.target = Target::element(10)}};
    const Action replaceText{Action::Type{.text = "Draft", .into = Target::element(9), .replace = true}};
    EXPECT_TRUE(Form::sameTarget(click, before, chartLook(2)));
    EXPECT_TRUE(Form::sameTarget(replaceText, before, chartLook(2)));

    // Each entry departs from the accepted steps in one way: no replacement, a submit, another
    // button, a second click, a modifier, a bare point, an id in neither look, or a key press.
    const Action others[] = {
        Action::Type{.text = "Draft", .into = Target::element(9)},
        Action::Type{.text = "Draft", .into = Target::element(9), .replace = true, .submit = true},
        Action::Click{.target = Target::element(10), .button = ToviCore::MouseButton::right},
        Action::Click{.target = Target::element(10), .count = 2},
        Action::Click{.target = Target::element(10), .modifiers = {"cmd"}},
        Action::Click{.target = Target::point(5, 5)},
        Action::Click{.target = Target::element(99)},
        Action::Key{.combo = "return"},
    };
    for (const auto& action : others) EXPECT_FALSE(Form::sameTarget(action, before, chartLook(2)));

    auto moved = chartLook(2);
    // The content of the field counts as part of the target, since a replacement would overwrite
    // whatever was typed after the first look.
    byID(moved, 9).value = "typed meanwhile";
    EXPECT_FALSE(Form::sameTarget(replaceText, before, moved));
    auto disabled = chartLook(2);
    byID(disabled, 10).enabled = false;
    EXPECT_FALSE(Form::sameTarget(click, before, disabled));
}

TEST(ChartScreen, ReadsLabelledFieldsAndDrafts) {
    const auto read = Screen::read(chartLook(1, "Seen today."));
    ASSERT_TRUE(read.chart) << read.refusal;
    // MRN is a text field with a label and a value, so it lands in fields; the text areas go into
    // drafts.
    EXPECT_EQ(read.chart->fields, (std::map<std::string, std::string>{{"MRN", "448-21"}}));
    EXPECT_EQ(read.chart->drafts,
              (std::map<std::string, std::string>{{"EHR addendum draft", "Seen today."}, {"Email draft", ""}}));
    // The id of the look plays no part in equality, but the text of a draft does, as the next
    // check shows.
    EXPECT_EQ(*Screen::read(chartLook(2, "Seen today.")).chart, *read.chart);
    EXPECT_FALSE(*Screen::read(chartLook(2)).chart == *read.chart);
}

TEST(ChartScreen, AnAmbiguousOrIncompleteChartIsRefused) {
    // A missing bundle id or a truncated list makes the chart incomplete. A label that occurs
    // twice makes it ambiguous even across roles: element 30 is static text with a value, yet it
    // clashes with the MRN text field. A disabled draft and one read from the picture share one
    // sentence here, whereas Form words them differently.
    expectRefusals<Screen>({
        {"no bundle", [](auto& o) { o.app->bundleID.reset(); }, Screen::incompleteRefusal},
        {"a cut list", [](auto& o) { o.elementsTruncated = true; }, Screen::incompleteRefusal},
        {"a secure field", [](auto& o) { byID(o, 2).secure = true; }, Screen::ambiguousRefusal},
        {"a field twice",
         [](auto& o) { o.elements.push_back(element({.id = 30, .role = "statictext", .label = "MRN", .value = "9"})); },
         Screen::ambiguousRefusal},
        {"a disabled draft", [](auto& o) { byID(o, 8).enabled = false; }, Screen::draftsRefusal},
        {"a draft read from the picture", [](auto& o) { byID(o, 9).seen = true; }, Screen::draftsRefusal},
    });
}

}  // namespace
}  // namespace ToviAgent
