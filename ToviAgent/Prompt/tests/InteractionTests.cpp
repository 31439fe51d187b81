// Resolving named targets against listed elements, the notes for failed
// matches, and carrying actions over to a newer look.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ToviAgent/ScreenText/tests/ScreenTextFixtures.h"
#include "ToviAgent/Prompt/Interaction.h"

namespace ToviAgent {
namespace {

using namespace Interaction;
using ScreenFixtures::element;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;

// A look at a Notes window.
Observation lookOf(std::vector<UIElementInfo> elements) {
    // App and window title are fixed, so two looks built here agree on both until a test alters
    // one of them.
    return ToviTesting::look({.app = ToviCore::AppInfo{"Notes", std::string("com.apple.notes"), 10},
                              .windowTitle = "Notes",
                              .elements = std::move(elements)});
}

// The ids are printed in their given order, so a comparison of two texts also checks the ranking:
// "longer 3 2" differs from "longer 2 3". Missing has no data and is what remains after the other
// three.
std::string show(const Match& m) {
    auto ids = [](const std::vector<std::int64_t>& v) {
        std::string out;
        for (auto id : v) out += " " + std::to_string(id);
        return out;
    };
    if (auto f = std::get_if<Found>(&m)) return "found " + std::to_string(f->id);
    if (auto a = std::get_if<Ambiguous>(&m)) return "ambiguous" + ids(a->ids);
    if (auto l = std::get_if<Longer>(&m)) return "longer" + ids(l->ids);
    return "missing";
}

TEST(Interaction, Normalize) {
    struct Case {
        std::string text, want;
    };
    std::vector<Case> cases{
        {"  Save  As\u2026 ", "save as"},
        {"Open:", "open"},
        {"Done.:\u2026", "done"},
        {"   ", ""},
        {"\u2026", ""},
        {"A\tB\nC", "a b c"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize(c.text), c.want) << c.text;
}

TEST(Interaction, ResolveDecisions) {
    struct Case {
        const char* what;
        std::string words;
        std::vector<UIElementInfo> elements;
        // Tips the ranking towards fields that take text. With a button and a search field both
        // labelled "Search", true gives Found{2}, the field, while false leaves them tied and
        // gives Ambiguous{{1, 2}}.
        bool forTyping;
        Match want;
    };
    std::vector<Case> cases{
        {"blank words",
         "   ",
         {element({.id = 1, .role = "button", .label = "Save", .frame = {10, 10, 50, 20}})},
         false,
         Missing{}},
        {"ellipsis only",
         "\u2026",
         {element({.id = 1, .role = "button", .label = "Save", .frame = {10, 10, 50, 20}})},
         false,
         Missing{}},
        {"trailing ellipsis",
         "Save",
         {element({.id = 1, .role = "button", .label = "Save\u2026", .frame = {10, 10, 50, 20}})},
         false,
         Found{1}},
        {"trailing punctuation",
         "open",
         {element({.id = 1, .role = "button", .label = "Open!?", .frame = {10, 10, 50, 20}})},
         false,
         Found{1}},
        {"longer label",
         "Save",
         {element({.id = 1, .role = "button", .label = "Save As\u2026", .frame = {10, 10, 50, 20}})},
         false,
         Longer{{1}}},
        {"short words never by prefix",
         "OK",
         {element({.id = 1, .role = "button", .label = "OK and Continue", .frame = {10, 10, 50, 20}})},
         false,
         Missing{}},
        {"two buttons",
         "Delete",
         {element({.id = 1, .role = "button", .label = "Delete", .frame = {10, 10, 50, 20}}),
          element({.id = 2, .role = "button", .label = "Delete", .frame = {20, 10, 50, 20}})},
         false,
         Ambiguous{{1, 2}}},
        {"button beats text",
         "Delete",
         {element({.id = 1, .role = "statictext", .label = "Delete", .frame = {10, 10, 50, 20}}),
          element({.id = 2, .role = "button", .label = "Delete", .frame = {20, 10, 50, 20}})},
         false,
         Found{2}},
        {"disabled button",
         "Submit",
         {element({.id = 1, .role = "button", .label = "Submit", .frame = {10, 10, 50, 20}, .enabled = false})},
         false,
         Found{1}},
        {"disabled text",
         "Total",
         {element({.id = 1, .role = "statictext", .label = "Total", .frame = {10, 10, 50, 20}, .enabled = false})},
         false,
         Missing{}},
        {"disabled text with longer",
         "Total",
         {element({.id = 1, .role = "statictext", .label = "Total", .frame = {10, 10, 50, 20}, .enabled = false}),
          element({.id = 2, .role = "statictext", .label = "Totals due", .frame = {20, 10, 50, 20}}),
          element({.id = 3, .role = "button", .label = "Total sum", .frame = {30, 10, 50, 20}})},
         false,
         Longer{{3, 2}}},
        {"typing prefers the field",
         "Search",
         {element({.id = 1, .role = "button", .label = "Search", .frame = {10, 10, 50, 20}}),
          element({.id = 2, .role = "searchfield", .label = "Search", .frame = {20, 10, 50, 20}})},
         true,
         Found{2}},
        {"without typing the first wins a tie",
         "Search",
         {element({.id = 1, .role = "button", .label = "Search", .frame = {10, 10, 50, 20}}),
          element({.id = 2, .role = "searchfield", .label = "Search", .frame = {20, 10, 50, 20}})},
         false,
         Ambiguous{{1, 2}}},
        {"case and spaces",
         "save  as",
         {element({.id = 1, .role = "button", .label = "SAVE AS", .frame = {10, 10, 50, 20}})},
         false,
         Found{1}},
        {"unlabelled skipped",
         "Save",
         {element({.id = 1, .role = "button", .label = "", .frame = {10, 10, 50, 20}}),
          element({.id = 2, .role = "button", .label = "Save", .frame = {20, 10, 50, 20}})},
         false,
         Found{2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(resolve(c.words, lookOf(c.elements), c.forTyping)), show(c.want)) << c.what;
}

// The notes cap their lists: Longer shows the first four ids and drops the fifth, while Ambiguous
// shows six but still gives the full count of 7.
TEST(Interaction, MissNotes) {
    // Holds just the ids 3 and 4. In the note for Longer these get their role added, while an id
    // the look does not list, such as 9, is printed bare. The note for Ambiguous leaves roles out
    // even for 3 and 4.
    Observation look = lookOf({element({.id = 3, .role = "button", .label = "Save As", .frame = {30, 10, 50, 20}}),
                               element({.id = 4, .role = "row", .label = "Save draft", .frame = {40, 10, 50, 20}})});
    struct Case {
        Match match;
        std::string want;
    };
    // The last case passes a Found, which is no miss, and gets the same text as Missing.
    std::vector<Case> cases{
        {Longer{{3, 4, 9}},
         "not run: nothing is labelled exactly \"Save\"; only longer labels start with it ([3] button, [4] row, [9]), "
         "which may be a different control. Read their labels in the screen listing and give the id of the one you "
         "mean"},
        {Longer{{1, 2, 3, 4, 5}},
         "not run: nothing is labelled exactly \"Save\"; only longer labels start with it ([1], [2], [3] button, [4] "
         "row), which may be a different control. Read their labels in the screen listing and give the id of the one "
         "you mean"},
        {Ambiguous{{1, 2, 3, 4, 5, 6, 7}},
         "not run: 7 elements are labelled \"Save\" ([1], [2], [3], [4], [5], [6]); give the id of the one you mean"},
        {Missing{}, "not run: nothing labelled \"Save\" is on screen now; the screen is below"},
        {Found{3}, "not run: nothing labelled \"Save\" is on screen now; the screen is below"},
    };
    for (const auto& c : cases) EXPECT_EQ(missNote("Save", c.match, &look), c.want);
}

// An action may carry several targets, and the questions are asked over all of them: the stroke
// mixes a point, a name and an id, and so answers yes to element and point and also has a label.
TEST(Interaction, HowActionsAreAimed) {
    struct Case {
        const char* what;
        Action action;
        // The first named target in the action's own order. A drag from "File" to "Bin" gives
        // "File"; when it starts at a point it gives "Bin".
        std::optional<std::string> label;
        // A rectangle counts as a point, since it too is given in coordinates. Capturing the
        // window carries no number and so sets none of these, unlike switching to window 2.
        bool element, point, window;
    };
    using T = Target;
    std::vector<Case> cases{
        {"click id", Action::Click{T::element(3)}, std::nullopt, true, false, false},
        {"click point", Action::Click{T::point(1, 2)}, std::nullopt, false, true, false},
        {"click words", Action::Click{T::named("Save")}, "Save", false, false, false},
        {"type words", Action::Type{"hi", T::named("Name")}, "Name", false, false, false},
        {"type focused", Action::Type{"hi", std::nullopt}, std::nullopt, false, false, false},
        {"drag to words", Action::Drag{T::point(1, 1), T::named("Bin")}, "Bin", false, true, false},
        {"drag from words", Action::Drag{T::named("File"), T::named("Bin")}, "File", false, false, false},
        {"stroke", Action::Stroke{{T::point(1, 1), T::named("A"), T::element(2)}}, "A", true, true, false},
        {"set value", Action::SetValue{4, "on"}, std::nullopt, true, false, false},
        {"capture element", Action::Capture{ToviCore::CaptureArea::element(3)}, std::nullopt, true, false, false},
        {"record rect", Action::Record{5, ToviCore::CaptureArea::rect({1, 2, 3, 4})}, std::nullopt, false, true, false},
        {"capture window", Action::Capture{ToviCore::CaptureArea::window()}, std::nullopt, false, false, false},
        {"switch window", Action::SwitchWindow{2}, std::nullopt, false, false, true},
        {"key", Action::Key{"cmd+s"}, std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(namedLabel(c.action), c.label);
        EXPECT_EQ(usesElementID(c.action), c.element);
        EXPECT_EQ(usesPoint(c.action), c.point);
        EXPECT_EQ(usesWindowNumber(c.action), c.window);
        // A position is anything tied to one look: an id, a point or a window number. A name alone
        // is not, so clicking "Save" gives false here, as does a plain key.
        EXPECT_EQ(usesPosition(c.action), c.element || c.point || c.window);
    }
    // The id replaces the target whose label namedLabel reports, here the start of the drag. The
    // second name is left as it is, since the id was found for "File" and not for "Bin".
    EXPECT_EQ(bind(Action::Drag{Target::named("File"), Target::named("Bin")}, 7),
              Action(Action::Drag{Target::element(7), Target::named("Bin")}));
    // The fields beside the target must come through unchanged, which is why both trailing flags
    // are set to true here.
    EXPECT_EQ(bind(Action::Type{"hi", Target::named("Name"), true, true}, 5),
              Action(Action::Type{"hi", Target::element(5), true, true}));
    // Without a named target there is nothing to replace, and the action comes back as it was.
    EXPECT_EQ(bind(Action::Key{"return"}, 5), Action(Action::Key{"return"}));
}

// Ids belong to the look that listed them, so an action planned on one look needs its ids
// translated before it can run on another: 5 becomes 8 and 6 becomes 9. Names need no translation.
// One target that can't be carried drops the whole action.
TEST(Interaction, CarryOver) {
    Observation from =
        lookOf({element({.id = 5, .role = "textfield", .label = "Name", .value = "Ada", .frame = {100, 100, 200, 24}}),
                element({.id = 6, .role = "button", .label = "OK", .frame = {60, 10, 50, 20}})});
    // The button must have the focus in both looks, because an unfocused button is not recognised
    // again, as the cases of SameElementDecisions show.
    from.elements[1].focused = true;
    // The extra title at the front shifts the others by one place, so pairing elements by their
    // position in the list would give wrong ids.
    Observation to =
        lookOf({element({.id = 1, .role = "statictext", .label = "Title", .frame = {10, 10, 50, 20}}),
                element({.id = 8, .role = "textfield", .label = "Name", .value = "Ada", .frame = {100, 100, 200, 24}}),
                element({.id = 9, .role = "button", .label = "OK", .frame = {90, 10, 50, 20}})});
    to.elements[2].focused = true;
    // Undoes the different x given above, 90 against 60, which would put the button far beyond the
    // tolerance of 2 pixels.
    to.elements[2].frame = from.elements[1].frame;
    // The largest move that still counts as the same place, so the carried field also exercises
    // the tolerance.
    to.elements[1].frame.x += 2;
    struct Case {
        const char* what;
        Action action;
        // Empty means that the action can't be carried over and needs to be planned again on the
        // new look.
        std::optional<Action> want;
    };
    // The drag fails on its second end although element 6 has a match, since a point says nothing
    // about what lies there now. Capturing element 5 is refused too, although typing into the same
    // element is carried to 8; capturing the whole screen depends on no element and passes. A
    // stroke without targets has nothing that could fail and comes back unchanged.
    std::vector<Case> cases{
        {"click carried", Action::Click{Target::element(6)}, Action(Action::Click{Target::element(9)})},
        {"click at a point", Action::Click{Target::point(1, 1)}, std::nullopt},
        {"click on words", Action::Click{Target::named("OK")}, Action(Action::Click{Target::named("OK")})},
        {"type carried", Action::Type{"x", Target::element(5), true},
         Action(Action::Type{"x", Target::element(8), true})},
        {"type focused", Action::Type{"x", std::nullopt}, Action(Action::Type{"x", std::nullopt})},
        {"unlisted id", Action::Click{Target::element(77)}, std::nullopt},
        {"drag needs both ends", Action::Drag{Target::element(6), Target::point(1, 1)}, std::nullopt},
        {"set value carried", Action::SetValue{5, "Bo"}, Action(Action::SetValue{8, "Bo"})},
        {"key unchanged", Action::Key{"return"}, Action(Action::Key{"return"})},
        {"wait unchanged", Action::Wait{100}, Action(Action::Wait{100})},
        {"switch window", Action::SwitchWindow{2}, std::nullopt},
        {"capture element", Action::Capture{ToviCore::CaptureArea::element(5)}, std::nullopt},
        {"capture screen", Action::Capture{ToviCore::CaptureArea::screen()},
         Action(Action::Capture{ToviCore::CaptureArea::screen()})},
        {"empty stroke", Action::Stroke{}, Action(Action::Stroke{})},
    };
    for (const auto& c : cases) EXPECT_EQ(carryOver(c.action, &from, &to), c.want) << c.what;
    // With either look absent there is nothing to compare, so even a key press, which passes when
    // both are given, is refused.
    EXPECT_EQ(carryOver(Action::Key{"a"}, nullptr, &to), std::nullopt);
    EXPECT_EQ(carryOver(Action::Key{"a"}, &from, nullptr), std::nullopt);
}

// Each case starts from two looks that hold the same field under the ids 1 and 2 and then changes
// one or both. A change to one side tests what may differ between looks; a change to both tests
// which kinds of element can be recognised at all.
TEST(Interaction, SameElementDecisions) {
    struct Case {
        const char* what;
        std::function<void(Observation& from, Observation& to)> change;
        // The id in the new look, hence 2 and not 1, or empty when no element matches with
        // certainty.
        std::optional<std::int64_t> want;
    };
    // Has to be applied to both looks, since a differing app alone already prevents a match.
    auto terminal = [](Observation& o) { o.app = ToviCore::AppInfo{"Terminal", std::string("com.apple.Terminal"), 3}; };
    // Turns both fields into focused text areas whose first lines agree, "$ make", while the
    // second goes from "building" to "done", as when output arrives between two looks.
    auto area = [](Observation& from, Observation& to) {
        from.elements[0].role = to.elements[0].role = "textarea";
        from.elements[0].focused = to.elements[0].focused = true;
        from.elements[0].value = "$ make\nbuilding";
        to.elements[0].value = "$ make\ndone";
    };
    // Recognition is strict, as a wrong match would act on the wrong control. Rows, list items,
    // nested elements and blank labels are refused even when both sides are identical, because
    // such elements are easily confused with their neighbours. Two equal candidates in the new
    // look also give no answer, rather than the first one.
    std::vector<Case> cases{
        {"same field", [](Observation&, Observation&) {}, 2},
        {"moved 2 pixels", [](Observation&, Observation& to) { to.elements[0].frame.y += 2; }, 2},
        {"moved 3 pixels", [](Observation&, Observation& to) { to.elements[0].frame.y += 3; }, std::nullopt},
        {"blank label", [](Observation& f, Observation& t) { f.elements[0].label = t.elements[0].label = " "; },
         std::nullopt},
        {"row", [](Observation& f, Observation& t) { f.elements[0].role = t.elements[0].role = "row"; }, std::nullopt},
        {"list item", [](Observation& f, Observation& t) { f.elements[0].role = t.elements[0].role = "listitem"; },
         std::nullopt},
        {"nested", [](Observation& f, Observation& t) { f.elements[0].depth = t.elements[0].depth = 1; }, std::nullopt},
        {"unfocused button", [](Observation& f, Observation& t) { f.elements[0].role = t.elements[0].role = "button"; },
         std::nullopt},
        {"focused button",
         [](Observation& f, Observation& t) {
             f.elements[0].role = t.elements[0].role = "button";
             // Focus is what sets this case apart from the one before it, where the same button is
             // refused.
             f.elements[0].focused = t.elements[0].focused = true;
         },
         2},
        {"button value changed",
         [](Observation& f, Observation& t) {
             f.elements[0].role = t.elements[0].role = "button";
             f.elements[0].focused = t.elements[0].focused = true;
             // Focus does not outweigh a changed value: for a button, as for a plain text field,
             // the value has to agree. Text areas are the exception, as the last case shows.
             t.elements[0].value = "Bo";
         },
         std::nullopt},
        {"field value changed", [](Observation&, Observation& t) { t.elements[0].value = "Bo"; }, std::nullopt},
        {"two fields in the new look",
         [](Observation&, Observation& t) { t.elements.push_back(t.elements[0]), t.elements.back().id = 3; },
         std::nullopt},
        {"other app", [](Observation&, Observation& t) { t.app->pid = 99; }, std::nullopt},
        {"other title", [](Observation&, Observation& t) { t.windowTitle = "Other"; }, std::nullopt},
        {"terminal title changed",
         [&](Observation& f, Observation& t) {
             area(f, t);
             terminal(f), terminal(t);
             // A terminal's title follows the running command, so a new title is accepted there,
             // provided that the text area still begins with the same line.
             t.windowTitle = "make";
         },
         2},
        {"terminal first line changed",
         [&](Observation& f, Observation& t) {
             area(f, t);
             terminal(f), terminal(t);
             t.windowTitle = "make";
             // The first line is now "$ ls" where the old look has "$ make". With the title
             // changed as well, nothing ties the two text areas together any longer.
             t.elements[0].value = "$ ls\n";
         },
         std::nullopt},
        {"title changed outside a terminal",
         [&](Observation& f, Observation& t) {
             // Without the call to terminal the app stays Notes, and there a new title means a
             // different window, even though the text area alone would match.
             area(f, t);
             t.windowTitle = "make";
         },
         std::nullopt},
        {"text area value may change", area, 2},
    };
    for (const auto& c : cases) {
        // Both looks are built anew for each case, since the change edits them in place and would
        // otherwise leak into the next one.
        Observation from = lookOf(
            {element({.id = 1, .role = "textfield", .label = "Name", .value = "Ada", .frame = {100, 100, 200, 24}})});
        Observation to = lookOf(
            {element({.id = 2, .role = "textfield", .label = "Name", .value = "Ada", .frame = {100, 100, 200, 24}})});
        c.change(from, to);
        EXPECT_EQ(sameElement(from.elements[0], from, to), c.want) << c.what;
    }
}

// The identifier outweighs the name: "Terminal" with the identifier of a notes app is no terminal,
// and "Whatever" with iTerm2's is one. The name decides when the identifier is absent or empty, as
// for Ghostty and WezTerm.
TEST(Interaction, IsTerminal) {
    struct Case {
        std::optional<ToviCore::AppInfo> app;
        bool want;
    };
    std::vector<Case> cases{
        {std::nullopt, false},
        {ToviCore::AppInfo{"Whatever", std::string("com.googlecode.iTerm2"), 1}, true},
        {ToviCore::AppInfo{"Terminal", std::string("com.example.notes"), 1}, false},
        {ToviCore::AppInfo{"Ghostty", std::nullopt, 1}, true},
        {ToviCore::AppInfo{"WezTerm", std::string(""), 1}, true},
        {ToviCore::AppInfo{"Notes", std::nullopt, 1}, false},
        // This machine's, by its desktop entry's category.
        {ToviCore::AppInfo{"XTerm", std::string("debian-xterm"), 1, {"System", "TerminalEmulator"}}, true},
        {ToviCore::AppInfo{"Mousepad", std::string("org.xfce.mousepad"), 1, {"Utility", "TextEditor"}}, false},
    };
    // The app may be absent, so its name is read for the failure message only after a check.
    for (const auto& c : cases) EXPECT_EQ(isTerminal(c.app), c.want) << (c.app ? c.app->name : "none");
}

}  // namespace
}  // namespace ToviAgent
