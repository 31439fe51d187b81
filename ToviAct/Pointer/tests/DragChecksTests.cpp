// What a drag grabs, what it did and where it may let go, on the simulated
// desktop: probes before and after, the item found above a text, the
// read-back that waits for the app, the drop point of a window and the
// checks at the end of a drag; a stopped drag lets go at its start.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Point;
namespace P = ToviPlatform;

// Adds two sliders to the first window of the notes app. Their ranges differ, 0 to 1 and 0 to 10,
// because the probe writes the two kinds of numbers differently.
ToviSim::Scene dragScene() {
    auto scene = Testing::pointerScene();
    for (auto& app : scene.apps) {
        if (app.key != "notes") continue;
        auto& main = app.windows.front();
        main.add(ToviSim::NodeSpec::slider("volume", 0.5, 0, 1).withFrame(P::makeRect(120, 500, 200, 20)));
        main.add(ToviSim::NodeSpec::slider("count", 3, 0, 10).withFrame(P::makeRect(120, 530, 200, 20)));
    }
    return scene;
}

// context holds the same token as the fixture, so cancelling the token stops whatever runs with
// that context; token has to be declared first.
struct DragDesk : ::testing::Test {
    ActDesk desk{dragScene()};
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    ActContext context{token, std::nullopt};

    // Written by hand instead of being taken from a look, so pid, window id and frame have to
    // agree with the scene. The number 2 is what the messages call w2.
    ToviCore::ScreenWindow mailWindow() const {
        return {.number = 2,
                .app = "Mail",
                .title = "Inbox",
                .pid = desk.pid("mail"),
                .windowID = 710,
                .frame = {1000, 100, 300, 300}};
    }
    // Returns the message of an ActFailure, or an empty string if the check passes, so an empty
    // refusal in a table means allowed. Any other exception gets through and fails the test.
    std::string refusal(const std::function<void()>& check) {
        try {
            check();
            return "";
        } catch (const ActFailure& failure) {
            return failure.message;
        }
    }
};

// The value is text for the model while number keeps the double: 0.5 on the scale to 1 becomes
// "0.50", and 3 on the scale to 10 becomes plain "3".
TEST_F(DragDesk, ProbesWriteNumbersAsTheModelReadsThem) {
    const auto volume = MacActuator::dragProbe(desk.sim->axElement("volume"), DragSubject::value);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->value, "0.50");
    EXPECT_EQ(volume->number, 0.5);
    EXPECT_EQ(volume->frame, (ToviCore::Rect{120, 500, 200, 20}));
    const auto count = MacActuator::dragProbe(desk.sim->axElement("count"), DragSubject::value);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->value, "3");
    EXPECT_TRUE(count->alive);
}

TEST_F(DragDesk, WhatADragGrabsAndClimbsTo) {
    struct Case {
        std::string key;
        DragSubject subject;
        std::string role;
    };
    // A slider is dragged for its value and both kinds of text for their text; the button stands
    // for things that are moved as an item.
    for (const auto& c : std::vector<Case>{{"volume", DragSubject::value, "AXSlider"},
                                           {"field", DragSubject::text, "AXTextField"},
                                           {"golabel", DragSubject::text, "AXStaticText"},
                                           {"send", DragSubject::item, "AXButton"}}) {
        SCOPED_TRACE(c.key);
        const auto start = MacActuator::dragStart(Testing::resolvedAt(desk, c.key), 100);
        EXPECT_EQ(start.subject, c.subject);
        EXPECT_EQ(start.role, c.role);
        EXPECT_TRUE(start.before);
        EXPECT_FALSE(start.what.empty());
    }
    // A cell without a frame of its own climbs to its row.
    auto cell = Testing::resolvedAt(desk, "work");
    // Replaces the resolved row by its first child and sets role, label and frame to match, as the
    // fields do not follow the element by themselves. The missing frame is what makes the climb
    // necessary.
    cell.element = ToviAX::AX::children(*cell.element).front();
    cell.role = "AXCell";
    cell.frame.reset();
    cell.label = "Work";
    const auto row = MacActuator::dragStart(cell, 100);
    EXPECT_EQ(row.subject, DragSubject::item);
    EXPECT_EQ(row.role, "AXRow");
    EXPECT_EQ(row.what, "\u201CWork\u201D (row)");
    ASSERT_TRUE(row.before);
    EXPECT_NE(row.before->content->find("Work"), std::string::npos) << *row.before->content;

    // No element but a pid: what is under the point is found and climbed
    // from, whatever it is (a web area, a container, up to its window).
    MacActuator::Resolved bare;
    // Only a point and a pid are given, so the element has to be found by a hit test inside that
    // app.
    bare.point = {700, 400};
    bare.pid = desk.pid("notes");
    const auto hit = MacActuator::dragStart(bare, 100);
    EXPECT_EQ(hit.subject, DragSubject::item);
    EXPECT_EQ(hit.role, "AXWindow");
    EXPECT_EQ(hit.what, "\u201CMain\u201D (window)");

    // The same point without a pid: there is no app to ask, so the drag has no subject, and this
    // is not an error.
    MacActuator::Resolved nothing;
    nothing.point = {700, 400};
    EXPECT_EQ(MacActuator::dragStart(nothing, 100).subject, DragSubject::none) << "no element, no app";
}

TEST_F(DragDesk, TheReadBackWaitsForTheAppAndJudges) {
    const auto volume = Testing::resolvedAt(desk, "volume");
    const auto start = MacActuator::dragStart(volume, 100);
    // Each call compares the state at that moment with the one kept in start, so the same start
    // serves both before and after the change.
    const auto outcome = [&] {
        return desk.onVirtualTime(
            [&] { return desk.actuator->dragOutcome(start, volume.point, DragStyle::precise, volume.pid, *token); },
            0.005);
    };
    EXPECT_EQ(outcome(), DragOutcome::valueSame("0.50"));
    // Sets the slider directly in place of a real drag, since only the comparison is tested: 0.50
    // before, 0.75 now.
    desk.sim->apply(ToviSim::Effect::setValue("volume", P::AttributeValue(0.75)));
    EXPECT_EQ(outcome(), DragOutcome::valueChanged("0.50", "0.75"));

    // An empty start has no probe from before, so there is nothing to compare, and the answer is
    // unknown rather than unchanged.
    EXPECT_EQ(desk.actuator->dragOutcome(MacActuator::DragStart{}, volume.point, DragStyle::object, volume.pid, *token),
              DragOutcome::of(DragOutcome::Kind::unknown))
        << "nothing to probe";
}

TEST_F(DragDesk, AnItemThatSeemsUnchangedButIsNotUnderTheGrabIsUnclear) {
    const auto send = Testing::resolvedAt(desk, "send");
    const auto start = MacActuator::dragStart(send, 100);
    EXPECT_TRUE(MacActuator::stillAt(send.point, *send.element, send.pid));
    EXPECT_FALSE(MacActuator::stillAt({700, 500}, *send.element, send.pid));
    // Without a pid the answer is false even at the button's own point, so a missing app never
    // counts as proof that the item stayed.
    EXPECT_FALSE(MacActuator::stillAt(send.point, *send.element, std::nullopt));
    const auto at = [&](Point grab) {
        return desk.onVirtualTime(
            [&] { return desk.actuator->dragOutcome(start, grab, DragStyle::object, send.pid, *token); }, 0.005);
    };
    // Both calls use the same untouched button and differ only in the grab point. Unchanged is
    // claimed only if the item is still found under the grab; at 700,500 it is not, so the result
    // is unclear.
    EXPECT_EQ(at(send.point).kind, DragOutcome::Kind::unchanged);
    EXPECT_EQ(at({700, 500}).kind, DragOutcome::Kind::unclear);
}

TEST_F(DragDesk, AWindowsDropPointIsItsLargestUncoveredPart) {
    // x is the middle of the window, (1000 + 1300) / 2 = 1150. The bar in the next check takes the
    // lowest 100 points away, and y moves up by half of that, from 295 to 245.
    EXPECT_EQ(desk.actuator->liveDropPoint(mailWindow(), {1100, 200}, {}, context), (Point{1150, 295}));
    // The program's own bar over the lower part: the part above it is taken.
    EXPECT_EQ(desk.actuator->liveDropPoint(mailWindow(), {1100, 200}, {{1000, 300, 300, 100}}, context),
              (Point{1150, 245}));
    // This bar spans the full width from y 150 down past the bottom edge, which leaves at most a
    // strip 50 points high, too small to drop on.
    EXPECT_EQ(refusal([&] {
                  (void)desk.actuator->liveDropPoint(mailWindow(), {1100, 200}, {{990, 150, 320, 300}}, context);
              }),
              "no part of Mail's window w2 big enough to drop on is uncovered now (other windows or the Dock are "
              "over it); nothing was dropped");
    auto gone = mailWindow();
    // No window has this id, so the search fails although app, title and frame still fit: the
    // window is looked up by its id, while the message keeps w2.
    gone.windowID = 999;
    EXPECT_EQ(refusal([&] {
                  (void)desk.actuator->liveDropPoint(gone, {1100, 200}, {}, context);
              }),
              "Mail's window w2 is no longer on screen; nothing was dropped. Look again");
}

TEST_F(DragDesk, TheEndOfADragMustShowTheWindowMeant) {
    const auto mail = mailWindow();
    const WindowRef notes{desk.pid("notes"), 700};
    const WindowRef mailRef{desk.pid("mail"), 710};
    // window is the target of a drop and expected the window the look showed at the end point. The
    // rows set at most one of them, and with neither any end point passes.
    struct Case {
        std::string name;
        Point end;
        const ToviCore::ScreenWindow* window;
        std::optional<WindowRef> expected;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"onto the window", {1150, 295}, &mail, std::nullopt, ""},
        {"onto another window",
         {300, 300},
         &mail,
         std::nullopt,
         "Notes's window is on top where Mail's window w2 was to take the drop; nothing was dropped"},
        {"onto the Dock", {40, 860}, &mail, std::nullopt, "the drop point for w2 is on the Dock; nothing was dropped"},
        {"nothing expected", {300, 300}, nullptr, std::nullopt, ""},
        {"the window expected", {300, 300}, nullptr, notes, ""},
        {"another window than expected",
         {300, 300},
         nullptr,
         mailRef,
         "the screen changed since I looked (Notes's window is on top where the drag ends); look again"},
        {"no window at all",
         {1350, 600},
         nullptr,
         mailRef,
         "the screen changed since I looked (nothing is on top where the drag ends); look again"},
    };
    // A refusal must match word for word and a permitted end must give an empty string, so both
    // outcomes are checked by one comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { desk.actuator->checkDropEnd(c.end, c.window, c.expected, context); }), c.refusal);
    }
    // With a pid in the context, the same end point and expectation as in the table are refused
    // without the name of the app on top.
    ActContext companion(token, desk.pid("notes"));
    EXPECT_EQ(refusal([&] {
                  desk.actuator->checkDropEnd({300, 300}, nullptr, mailRef, companion);
              }),
              "the screen changed since I looked (another app's window is on top where the drag ends); look again");
}

TEST_F(DragDesk, AStoppedDragLetsGoAtItsStart) {
    // The long hold keeps the button down for 2000 ms, so that the stop can arrive while it is
    // held.
    const auto plan = DragPlanner::plan({160, 155}, {400, 155}, DragStyle::object, {.holdMS = 2000});
    EXPECT_EQ(Testing::cancelWhileHeld(desk, *token,
                                       [&] {
                                           desk.actuator->postDrag(plan, EventDestination::hid(), std::nullopt, *token);
                                           return std::string("posted");
                                       }),
              "stopped");
    // The poster must no longer count any button as held, or later input would start with the
    // button still down.
    EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
    const auto events = Testing::mouseEvents(*desk.sim);
    // Asserted and not just expected, because reading the last event of an empty list would be
    // undefined; a press and a release are the least there can be.
    ASSERT_GE(events.size(), 2u);
    // The release is at the start, 160,155, and not on the way to 400,155, so a stopped drag does
    // not drop the item somewhere in between.
    EXPECT_EQ(events.back(), "up@160,155/1");
}

}  // namespace
}  // namespace ToviAct
