// Press and hold on the simulated desktop, through perform: the events and
// their times in the record, the hold time held to 1…5000 ms, the
// background way, the pointer put back (not for menus), and every way a
// hold ends early leaving no button down.
#include <gtest/gtest.h>

#include <limits>

#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::Target;
namespace P = ToviPlatform;

// The pointer scene with a button that answers a long press and a menu button.
ToviSim::Scene holdScene() {
    auto scene = Testing::pointerScene();
    for (auto& app : scene.apps) {
        if (app.key != "notes") continue;
        auto& main = app.windows.front();
        auto hold = ToviSim::NodeSpec::button("Record")
                        .withKey("record")
                        .withFrame(P::makeRect(520, 180, 60, 20))
                        .on("hold", ToviSim::Effect::setValue("status", P::AttributeValue("recording")));
        // A hold counts for this control only after half a second, so the tests stay clear of 500
        // ms on both sides: 300 ms must not set the status, while 700 and 800 ms must.
        hold.holdDelay = 0.5;
        main.add(hold);
        // Its centre is 460,190 (420 + 80/2, 180 + 20/2). It is the one target here after which
        // the pointer is expected to stay.
        main.add(ToviSim::NodeSpec::make("AXMenuButton", "Options")
                     .withKey("options")
                     .withFrame(P::makeRect(420, 180, 80, 20)));
    }
    return scene;
}

// Members are built in the order declared, so desk has to come before look, which is taken from
// it. Ids are valid only against that look, which is why the same look is handed to perform. The
// token is shared by every hold of a test, so a cancel would reach the later ones too.
struct HoldDesk : ::testing::Test {
    ActDesk desk{holdScene()};
    ToviCore::Observation look = desk.look();
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();

    [[nodiscard]] Target id(const std::string& label) const { return Target::element(ActDesk::idOf(look, label)); }
    ToviCore::ActionResult hold(Target target, std::int64_t ms) {
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::HoldPress{target, ms}, &look, token);
            },
            0.001);
    }
    [[nodiscard]] std::vector<Testing::Timed> timed() const { return Testing::timedMouseEvents(*desk.sim); }
    // The hold effect of Record is what writes this value, so true means that the app itself took
    // the press for a hold, not merely that events were posted.
    [[nodiscard]] bool recording() const {
        return desk.sim->element("status")->value == P::AttributeValue("recording");
    }
};

TEST_F(HoldDesk, HoldsTheButtonForTheTimeHeldTo1To5000Ms) {
    struct Case {
        std::int64_t ms;
        double held;
        std::string written;
    };
    // The smallest value is reached as -most - 1, since negating it directly would overflow. Both
    // ends of the range are there to show that any count is brought into 1…5000 without wrapping
    // round: 9000 is held for 5000, and -40 for 1.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases{
        {1000, 1000, "1000"}, {0, 1, "1"},          {-40, 1, "1"},
        {-most - 1, 1, "1"},  {9000, 5000, "5000"}, {most, 5000, "5000"},
    };
    // Parking the pointer away from the target makes the return visible as a fourth event. Once is
    // enough, because each round ends with the pointer back at 50,60.
    desk.sim->person().moveMouse({50, 60});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        // The checks below use fixed positions in the record, so each round has to start from an
        // empty one.
        desk.sim->clearEvents();
        const auto result = hold(id("Send"), c.ms);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.via, "hid-events");
        // The point is the centre of the frame of Send: 120 + 80/2 = 160 and 140 + 30/2 = 155. The
        // sentence gives the time really held, not the time asked for.
        EXPECT_EQ(result.message, "pressed and held \u201CSend\u201D (button) at 160,155 for " + c.written + " ms");
        const auto events = timed();
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].event, "move@160,155");
        EXPECT_EQ(events[1].event, "down@160,155/1");
        EXPECT_EQ(events[2].event, "up@160,155/1");
        EXPECT_EQ(events[3].event, "move@50,60") << "the pointer goes back";
        // The pointer rests on the target for 30 ms before the button goes down. That wait is not
        // part of the hold, which is measured from down to up.
        EXPECT_NEAR(events[1].ms - events[0].ms, 30, 1e-6);
        EXPECT_NEAR(events[2].ms - events[1].ms, c.held, 1e-6);
        EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
    }
}

TEST_F(HoldDesk, APointIsWrittenInWholeNumbersWithTheFractionDropped) {
    // The global point is turned into a screenshot pixel here, and perform maps it back. The
    // fraction .7 tells dropping from rounding: rounding would have written 161.
    const auto result = hold(Testing::pixelOf(look, 160.7, 155.2), 100);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_NE(result.message.find(" at 160,155 for 100 ms"), std::string::npos) << result.message;
    ASSERT_TRUE(result.point);
    EXPECT_NEAR(result.point->x, 160.7, 1e-6) << "the point itself keeps its fraction";
}

TEST_F(HoldDesk, ALongEnoughHoldIsWhatTheControlTakesForOne) {
    // The short hold has to come first: nothing resets the status, so after a successful hold
    // recording() would stay true and the first check could not be made.
    ASSERT_TRUE(hold(id("Record"), 300).ok);
    EXPECT_FALSE(recording()) << "shorter than the control's hold";
    ASSERT_TRUE(hold(id("Record"), 800).ok);
    EXPECT_TRUE(recording());
}

TEST_F(HoldDesk, InTheBackgroundTheEventsGoToTheAppAndThePointerStays) {
    // In this style the events are posted to the process of the target instead of moving the
    // shared pointer, so the record has three events and no move back at the end.
    desk.actuator->updateSettings([](ActuatorSettings& s) { s.style = InputStyle::background; });
    desk.sim->person().moveMouse({50, 60});
    desk.sim->clearEvents();
    const auto result = hold(id("Record"), 700);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "pid-events");
    EXPECT_EQ(result.message,
              "pressed and held \u201CRecord\u201D (button) at 550,190 for 700 ms (sent to the app in the background)");
    // The reader of the record adds this suffix only to events posted to a process, so comparing
    // the whole list shows that each of the three went to Notes and that none went to the desktop
    // at large.
    const std::string notes = ">" + std::to_string(desk.pid("notes"));
    EXPECT_EQ(Testing::mouseEvents(*desk.sim),
              (std::vector<std::string>{"move@550,190" + notes, "down@550,190/1" + notes, "up@550,190/1" + notes}));
    EXPECT_TRUE(recording());
    EXPECT_EQ(desk.sim->cursor().x, 50);
    EXPECT_EQ(desk.sim->cursor().y, 60);
}

TEST_F(HoldDesk, AMenuKeepsThePointerWhereItPressed) {
    struct Case {
        std::string label;
        P::Point after;
    };
    const std::vector<Case> cases{{"Send", {50, 60}}, {"Options", {460, 190}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Parked again in every round, since a hold on the menu button leaves the pointer at
        // 460,190 and would spoil the start of any case listed after it.
        desk.sim->person().moveMouse({50, 60});
        ASSERT_TRUE(hold(id(c.label), 100).ok);
        EXPECT_EQ(desk.sim->cursor().x, c.after.x);
        EXPECT_EQ(desk.sim->cursor().y, c.after.y);
    }
}

TEST_F(HoldDesk, HoldsThatCannotSucceedAreFailuresWithTheirSentences) {
    struct Case {
        std::string name;
        Target target;
        std::string message;
    };
    const std::vector<Case> cases{
        {"an id no look has", Target::element(9999),
         "element 9999 is not in the latest look at the screen; look again and use a current id"},
        {"words", Target::named("the blue button"),
         "\"the blue button\" was not matched to an element on screen; look again and use its id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = hold(c.target, 500);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
    }
    // Permission is taken away only after the target cases, so that those fail for their targets.
    // The hold that follows uses a plain point with no element to find, which leaves the missing
    // permission as its reason to fail.
    desk.withoutPermission();
    const auto refused = hold(Testing::pixelOf(look, 160, 155), 500);
    EXPECT_EQ(refused.message, "Lanternfly is not allowed to control the mouse; turn on Accessibility for Lanternfly");
    // The record is not cleared in this test, so this covers the two unresolved targets as well as
    // the refused hold.
    EXPECT_TRUE(desk.sim->agentEvents().empty());
}

TEST_F(HoldDesk, AStopLetsGoAtOnceAndPostsNoSecondRelease) {
    // perform is called directly rather than through hold(), because the helper runs the act on
    // its own thread and moves the virtual clock itself until a button is down, then cancels.
    const auto said = Testing::cancelWhileHeld(desk, *token, [&] {
        return desk.actuator->perform(Action::HoldPress{id("Send"), 5000}, &look, token).message;
    });
    EXPECT_EQ(said, "stopped");
    EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
    const auto events = Testing::mouseEvents(*desk.sim);
    // The count catches a second release, and the check of the last event shows that after a stop
    // the pointer is not moved back, unlike after a hold that runs its full time.
    EXPECT_EQ(std::count(events.begin(), events.end(), "up@160,155/1"), 1);
    EXPECT_EQ(events.back(), "up@160,155/1");
}

TEST_F(HoldDesk, AReleaseFromAnotherThreadEndsAFiveSecondHoldWithin250Ms) {
    double releasedAt = 0;
    const auto interrupted = Testing::interruptWhileHeld(
        desk,
        [&] {
            return desk.actuator->perform(Action::HoldPress{id("Send"), 5000}, &look, token).message;
        },
        [&] { return !desk.actuator->poster().heldButtons().empty() && desk.clock.now() > 11; },
        [&] {
            // Taken in milliseconds to match the times in the record. The virtual clock stands
            // still while the interruption runs, so the release must carry exactly this time.
            releasedAt = desk.clock.now() * 1000;
            // Joining makes sure the release is finished before the clock moves on. The thread is
            // neither the one inside perform nor the one driving the clock.
            std::thread([&] { desk.actuator->releaseAll(); }).join();
        });
    EXPECT_EQ(interrupted.said, "let go: Lanternfly was paused in the middle of this; look again");
    EXPECT_LE(interrupted.afterMS, 250);
    EXPECT_TRUE(desk.actuator->poster().heldButtons().empty());
    const auto events = timed();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, "up@160,155/1") << "nothing after the release";
    EXPECT_NEAR(events.back().ms, releasedAt, 1e-6);
    // Event 0 is the move and event 1 the press, so this is the time the button was really down.
    EXPECT_LT(events.back().ms - events[1].ms, 5000) << "well before the hold's end";
}

}  // namespace
}  // namespace ToviAct
