// The typing judgements: focus matching, focusing, read-backs, the order
// of insert strategies and the sentences for the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAct/Text/TypingDecisions.h"

namespace ToviAct {
namespace {

using ToviCore::Point;
using ToviCore::Rect;
using S = InsertStrategy;

// Checks the judgements behind typing into a field: whether the focused element is the wanted one,
// how focus is gained, what a read-back proves and which insert strategy runs next. Plain fact
// structs and lambdas stand in for the screen, so a case states what was seen and compares the
// verdict. The tests share no state. Where a Case has a name, the loop prints it on failure, so a
// new case needs one that tells it apart.
TEST(FocusMatch, Accepts) {
    // An editable field in the right window at the aimed point.
    const FocusFacts field{.sameWindow = true,
                           .focusedEditable = true,
                           .focusedRole = "AXTextField",
                           .focusedFrame = Rect{100, 100, 200, 24},
                           .point = Point{150, 110},
                           .wantedKnown = true,
                           .wantedAlive = true,
                           .wantedRole = "AXTextField",
                           .wantedFrame = Rect{100, 100, 200, 24}};
    struct Case {
        std::string name;
        FocusFacts facts;
        bool accepted;
    };
    // Changes a copy of the base facts, so a case shows just what differs from field. The base
    // itself is rejected, because the wanted element is alive and something else holds the focus.
    auto with = [&](auto change) {
        auto f = field;
        change(f);
        return f;
    };
    const std::vector<Case> cases{
        {"same element", with([](FocusFacts& f) { f = {.same = true}; }), true},
        {"another window", with([](FocusFacts& f) {
             // insideWanted accepts in the next case, so the window check must come before it.
             f.sameWindow = false;
             f.insideWanted = true;
         }),
         false},
        {"inside the wanted one", with([](FocusFacts& f) {
             f.insideWanted = true;
             f.point.reset();
         }),
         true},
        {"its popup list", with([](FocusFacts& f) { f.linkedRole = "AXListBox"; }), true},
        {"its popup menu", with([](FocusFacts& f) { f.linkedRole = "AXMenu"; }), true},
        {"a linked group", with([](FocusFacts& f) { f.linkedRole = "AXGroup"; }), false},
        {"contains the wanted one", with([](FocusFacts& f) { f.focusedContainsWanted = true; }), false},
        // The point hit an editable element while the wanted one is alive
        // and not focused: not the right field.
        {"alive wanted not focused", field, false},
        {"wanted gone, fits", with([](FocusFacts& f) { f.wantedAlive = false; }), true},
        {"wanted gone, other role", with([](FocusFacts& f) {
             f.wantedAlive = false;
             f.wantedRole = "AXTextArea";
         }),
         false},
        {"wanted gone, much larger", with([](FocusFacts& f) {
             f.wantedAlive = false;
             // The area is 400 x 40 = 16000 against 200 x 24 = 4800 for the wanted frame, about
             // 3.3 times as much.
             f.focusedFrame = Rect{100, 100, 400, 40};
         }),
         false},
        {"wanted gone, three times", with([](FocusFacts& f) {
             f.wantedAlive = false;
             // 600 x 24 = 14400 is exactly three times 4800, so the limit of three is inclusive.
             f.focusedFrame = Rect{100, 100, 600, 24};
         }),
         true},
        {"no wanted element", with([](FocusFacts& f) { f.wantedKnown = false; }), true},
        {"point 2 outside the frame", with([](FocusFacts& f) {
             f.wantedKnown = false;
             // The frame ends at x = 300 and y = 124; this point lies 2 past both edges, still
             // within the tolerance.
             f.point = Point{302, 126};
         }),
         true},
        {"point 3 outside the frame", with([](FocusFacts& f) {
             f.wantedKnown = false;
             // Here x is 3 past the edge while y is inside, and one axis over the tolerance is
             // enough to reject.
             f.point = Point{303, 110};
         }),
         false},
        {"wanted says focused, not editable", with([](FocusFacts& f) {
             f.wantedSaysFocused = true;
             f.focusedEditable = false;
         }),
         true},
        {"wanted says focused, missed", with([](FocusFacts& f) {
             f.wantedSaysFocused = true;
             f.point = Point{10, 10};
         }),
         false},
        {"wanted says focused, fits", with([](FocusFacts& f) { f.wantedSaysFocused = true; }), true},
        {"wanted says focused, does not fit", with([](FocusFacts& f) {
             f.wantedSaysFocused = true;
             // Even when the wanted element claims the focus, an editable focused element must fit
             // its role. The case above differs only in that role.
             f.focusedRole = "AXTextArea";
         }),
         false},
        {"not editable, not claimed", with([](FocusFacts& f) {
             f.focusedEditable = false;
             f.wantedKnown = false;
         }),
         false},
        {"no point, claimed, not editable", with([](FocusFacts& f) {
             f.point.reset();
             f.wantedSaysFocused = true;
             // Without a point the claim is accepted for an element that is not editable; the next
             // case leaves it editable and is rejected.
             f.focusedEditable = false;
         }),
         true},
        {"no point, editable", with([](FocusFacts& f) {
             f.point.reset();
             f.wantedSaysFocused = true;
         }),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(FocusMatch::accepts(c.facts), c.accepted) << c.name;
}

TEST(FocusMatch, FitsTarget) {
    // A role known on one side only is no mismatch, but with no facts at all, as on the next line,
    // nothing fits.
    EXPECT_TRUE(FocusMatch::fitsTarget({.wantedRole = "AXTextField"}));
    EXPECT_FALSE(FocusMatch::fitsTarget({}));
    EXPECT_FALSE(FocusMatch::fitsTarget({.focusedRole = "AXTextArea", .wantedRole = "AXTextField"}));
    // A zero-sized wanted frame counts as one square point.
    EXPECT_TRUE(FocusMatch::fitsTarget({.focusedFrame = Rect{0, 0, 1, 3}, .wantedFrame = Rect{0, 0, 0, 0}}));
    // An area of 4 is over three times the assumed 1, while the 1 by 3 frame above sits exactly on
    // the limit.
    EXPECT_FALSE(FocusMatch::fitsTarget({.focusedFrame = Rect{0, 0, 2, 2}, .wantedFrame = Rect{0, 0, 0, 0}}));
}

TEST(TypeReadBack, Judge) {
    // The caret stands after the fifth character, so typing abc should give helloabc. Line endings
    // and no-break spaces may differ and still verify; a change of case may not.
    const FieldReading caretAt5{.value = "hello", .count = 5, .selStart = 5, .selLength = 0};
    auto value = [](std::string v) { return FieldReading{.value = std::move(v)}; };
    struct Case {
        std::string name;
        std::string text;
        FieldReading before;
        FieldReading after;
        ReadBack verdict;
    };
    // Without values the counts decide: inserting abc must give 10 + 3 = 13, so 12 is changed.
    // When two characters replace two, the count stays 10 and proves nothing, so the caret
    // decides: 3 + 2 = 5 is verified, 4 is changed, and no range at all leaves it unreadable.
    const std::vector<Case> cases{
        {"appended", "abc", caretAt5, value("helloabc"), ReadBack::verified},
        {"reformatted", "abc", caretAt5, value("helloABC"), ReadBack::changed},
        {"still the same", "abc", caretAt5, value("hello"), ReadBack::unchanged},
        {"crlf for lf", "a\nb", caretAt5, value("helloa\r\nb"), ReadBack::verified},
        {"no-break space", "a b", caretAt5, value("helloa\u00A0b"), ReadBack::verified},
        {"inserted elsewhere", "abc", caretAt5, value("abchello"), ReadBack::verified},
        {"replaced a selection", "XY", FieldReading{.value = "hello", .selStart = 1, .selLength = 3}, value("hXYo"),
         ReadBack::verified},
        {"emoji over utf-16", "\U0001F600", FieldReading{.value = "\U0001F600x", .selStart = 2, .selLength = 1},
         value("\U0001F600\U0001F600"), ReadBack::verified},
        {"counts show it", "abc", FieldReading{.count = 10, .selLength = 0}, FieldReading{.count = 13},
         ReadBack::verified},
        {"counts unchanged", "abc", FieldReading{.count = 10}, FieldReading{.count = 10}, ReadBack::unchanged},
        {"counts off", "abc", FieldReading{.count = 10}, FieldReading{.count = 12}, ReadBack::changed},
        {"same-length replace, caret moved", "ab", FieldReading{.count = 10, .selStart = 3, .selLength = 2},
         FieldReading{.count = 10, .selStart = 5, .selLength = 0}, ReadBack::verified},
        {"same-length replace, no range", "ab", FieldReading{.count = 10, .selStart = 3, .selLength = 2},
         FieldReading{.count = 10}, ReadBack::unreadable},
        {"caret still", "ab", FieldReading{.selStart = 3, .selLength = 2}, FieldReading{.selStart = 3, .selLength = 2},
         ReadBack::unchanged},
        {"caret elsewhere", "ab", FieldReading{.selStart = 3, .selLength = 2},
         FieldReading{.selStart = 4, .selLength = 0}, ReadBack::changed},
        {"nothing readable", "ab", FieldReading::none(), FieldReading::none(), ReadBack::unreadable},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeReadBack::judge(c.text, c.before, c.after), c.verdict) << c.name;
}

// The expected text is the old value with the selected range swapped for the new text. A range
// that is incomplete, negative or past the end gives nullopt rather than a clipped result.
TEST(TypeReadBack, ReplacingSelection) {
    EXPECT_EQ(TypeReadBack::replacingSelection("hello", {.selStart = 0, .selLength = 5}, "x"), "x");
    EXPECT_EQ(TypeReadBack::replacingSelection("hello", {.selStart = 5, .selLength = 0}, "!"), "hello!");
    EXPECT_EQ(TypeReadBack::replacingSelection("hello", {.selStart = 4, .selLength = 2}, "!"), std::nullopt);
    EXPECT_EQ(TypeReadBack::replacingSelection("hello", {.selStart = -1, .selLength = 1}, "!"), std::nullopt);
    EXPECT_EQ(TypeReadBack::replacingSelection("hello", {.selStart = 1}, "!"), std::nullopt);
    // Inside an emoji's surrogate pair.
    EXPECT_EQ(TypeReadBack::replacingSelection("a\U0001F600b", {.selStart = 2, .selLength = 0}, "!"), std::nullopt);
    // Offsets count UTF-16 units: a is unit 0 and the emoji units 1 and 2, so 3 is the boundary
    // right before b.
    EXPECT_EQ(TypeReadBack::replacingSelection("a\U0001F600b", {.selStart = 3, .selLength = 0}, "!"), "a\U0001F600!b");
    EXPECT_EQ(TypeReadBack::focusPollMS(true), 600);
    EXPECT_EQ(TypeReadBack::pollMS(false), 250);
}

// If the field lacks the focus, run tries to set it, clicks when setting is unavailable or
// refused, and then waits. In the result setFocus and clicked record attempts, so the fourth row
// has setFocus true although the call returned false. A set that succeeded but was not confirmed
// does not lead to a click.
TEST(TypeFocusing, Run) {
    struct Case {
        bool already;
        std::optional<bool> setFocus;  // none: not available
        bool clickThrows;
        bool waited;
        TypeFocusing::Result result;
        int clicks;
    };
    const std::vector<Case> cases{
        {true, true, false, false, {.confirmed = true}, 0},
        {false, true, false, true, {.confirmed = true, .setFocus = true}, 0},
        {false, true, false, false, {.confirmed = false, .setFocus = true}, 0},
        {false, false, false, true, {.confirmed = true, .setFocus = true, .clicked = true}, 1},
        {false, std::nullopt, false, false, {.confirmed = false, .clicked = true}, 1},
    };
    for (const auto& c : cases) {
        int clicks = 0;
        std::function<bool()> setFocus;
        // An empty std::function tells run that focus cannot be set. That leads to a click just as
        // a false answer does, but leaves setFocus unmarked in the result.
        if (c.setFocus) setFocus = [&] { return *c.setFocus; };
        const auto result =
            TypeFocusing::run([&] { return c.already; }, setFocus, [&] { ++clicks; }, [&] { return c.waited; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(clicks, c.clicks);
    }
    // An exception from the click must reach the caller, even though the wait would have answered
    // true.
    EXPECT_THROW(
        (void)TypeFocusing::run([] { return false; }, {}, [] { throw std::runtime_error("no"); }, [] { return true; }),
        std::runtime_error);
}

TEST(TypeFlow, TriesStrategiesUntilOneIsJudged) {
    // An unchanged reading moves on to the next strategy for this field only. For the web, combo
    // and unreadable fields below it ends the run, as another try could enter the text twice if
    // the first did arrive.
    const FieldTrust plain{.role = "AXTextField", .valueReadable = true};
    const FieldTrust web{.isWeb = true, .role = "AXTextField", .valueReadable = true};
    const FieldTrust combo{.role = "AXComboBox", .valueReadable = true};
    const FieldTrust unreadable{.role = "AXTextField"};
    const std::vector<S> all{S::axInsert, S::keyEvents, S::paste};
    const std::string still = TypeFlow::stillShowsBefore(3);
    const std::string notIn(TypeFlow::didNotGoIn);
    struct Case {
        std::string name;
        FieldTrust trust;
        // The length is also the expected number of calls, so nothing is listed after the attempt
        // that should stop the run.
        std::vector<InsertAttempt> attempts;  // one per strategy tried
        TypeOutcome outcome;
    };
    const InsertAttempt unchanged{true, ReadBack::unchanged};
    const InsertAttempt missed{false, ReadBack::unreadable};
    const std::vector<Case> cases{
        {"first verified", plain, {{true, ReadBack::verified}}, TypeOutcome::confirmed(S::axInsert)},
        {"first changed", plain, {{true, ReadBack::changed}}, TypeOutcome::changed(S::axInsert)},
        {"first unreadable", plain, {{true, ReadBack::unreadable}}, TypeOutcome::unconfirmed(S::axInsert)},
        {"plain unchanged goes on",
         plain,
         {unchanged, {true, ReadBack::verified}},
         TypeOutcome::confirmed(S::keyEvents)},
        {"plain unchanged to the end", plain, {unchanged, unchanged, unchanged}, TypeOutcome::failed(notIn)},
        {"not delivered goes on",
         plain,
         {missed, missed, {true, ReadBack::verified}},
         TypeOutcome::confirmed(S::paste)},
        {"web unchanged stops", web, {unchanged}, TypeOutcome::failed(still)},
        {"combo unchanged stops", combo, {unchanged}, TypeOutcome::failed(still)},
        {"unreadable unchanged stops", unreadable, {unchanged}, TypeOutcome::failed(still)},
    };
    for (const auto& c : cases) {
        std::size_t asked = 0;
        // Stands in for the insert itself and checks the order against all. If run asks for more
        // strategies than planned, at() throws; the size check below catches too few.
        const auto outcome = TypeFlow::run(all, c.trust, 3, [&](S s) {
            EXPECT_EQ(s, all[asked]);
            return c.attempts.at(asked++);
        });
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(asked, c.attempts.size()) << c.name;
    }
    EXPECT_EQ(TypeFlow::run({}, plain, 3, [](S) { return InsertAttempt{}; }), TypeOutcome::failed(notIn));
    EXPECT_EQ(still,
              "typed 3 characters, but the field still shows what it had before; look at it before typing again");
}

TEST(TypeFlow, PrecheckReturnAndNotes) {
    const std::string password =
        "the focused field is a password field; Lanternfly never types passwords. Ask the person to type it";
    // The first flag decides alone: the refusal comes back although the second flag is off, which
    // on the next line is enough to let typing go ahead.
    EXPECT_EQ(TypeFlow::precheck(true, false, true, std::nullopt), password);
    EXPECT_EQ(TypeFlow::precheck(false, false, false, "AXButton"), std::nullopt);
    EXPECT_EQ(TypeFlow::precheck(false, true, true, "AXButton"), std::nullopt);
    EXPECT_EQ(TypeFlow::precheck(false, true, false, "AXButton"),
              "the field did not take focus (the focus is on a button), so nothing was typed; if you just clicked "
              "the field, type without naming it (the text goes to whatever has the keyboard)");
    EXPECT_EQ(TypeFlow::precheck(false, true, false, "AXStaticText").value().substr(0, 54),
              "the field did not take focus (the focus is on a static");
    EXPECT_NE(TypeFlow::precheck(false, true, false, std::nullopt).value().find("(nothing has the focus)"),
              std::string::npos);

    const auto confirmed = TypeOutcome::confirmed(S::paste);
    const auto changed = TypeOutcome::changed(S::axInsert);
    const auto unconfirmed = TypeOutcome::unconfirmed(S::keyEvents);
    const auto failed = TypeOutcome::failed("no");
    // Return may follow a confirmed insert with both flags off. A changed one depends on the last
    // flag, and unconfirmed or failed ones are refused even with it set.
    EXPECT_TRUE(TypeFlow::mayPressReturn(confirmed, false, false));
    EXPECT_TRUE(TypeFlow::mayPressReturn(changed, true, true));
    EXPECT_FALSE(TypeFlow::mayPressReturn(changed, true, false));
    EXPECT_FALSE(TypeFlow::mayPressReturn(unconfirmed, false, true));
    EXPECT_FALSE(TypeFlow::mayPressReturn(failed, true, true));
    // Notes exist for the two outcomes that leave doubt about the text; confirmed and failed give
    // none.
    EXPECT_EQ(TypeFlow::note(unconfirmed), "Lanternfly could not read the field back to confirm");
    EXPECT_EQ(TypeFlow::note(changed),
              "the field changed but does not show exactly that text (it may have "
              "reformatted or completed it); look to check");
    EXPECT_EQ(TypeFlow::note(confirmed), std::nullopt);
    EXPECT_EQ(TypeFlow::note(failed), std::nullopt);
    EXPECT_FALSE(failed.delivered());
    EXPECT_EQ(failed.via, std::nullopt);
    EXPECT_EQ(changed.via, S::axInsert);
}

}  // namespace
}  // namespace ToviAct
