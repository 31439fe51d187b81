#include <gtest/gtest.h>

#include <vector>

#include "ToviCore/Actions/ActingContracts.h"

using namespace ToviCore;

namespace {

// Implements only the members without a default and records each call.
class BareActuator : public Actuator {
public:
    // The action is held by value, while the three pointers are borrowed and serve to compare
    // addresses; they stay meaningful only while the test's own objects live.
    struct Call {
        Action action;
        const Observation* observation;
        const ScreenWindow* dropOnto;
        CancelToken* cancel;
    };
    std::vector<Call> calls;

    ActionResult perform(const Action& action, const Observation* observation, const ScreenWindow* dropOnto,
                         const std::shared_ptr<CancelToken>& cancel) override {
        // cancel.get() adds no owner to the token, and a null token is recorded as null.
        calls.push_back({action, observation, dropOnto, cancel.get()});
        return ActionResult::success("Clicked.", "ax-press");
    }
    void releaseAll() override {}
};

// A wrapper that passes every action on, as the live layers wrap the actuator.
class PassingActuator : public Actuator {
public:
    // Holds a reference and owns nothing, so the inner actuator must be declared first and outlive
    // the wrapper.
    explicit PassingActuator(Actuator& inner) : inner_(inner) {}
    ActionResult perform(const Action& action, const Observation* observation, const ScreenWindow* dropOnto,
                         const std::shared_ptr<CancelToken>& cancel) override {
        return inner_.perform(action, observation, dropOnto, cancel);
    }
    void releaseAll() override { inner_.releaseAll(); }
    // Without this override the call would stop at the base class default and the inner actuator
    // would not hear of it.
    void noteLastClickHadNoVisibleEffect() override { inner_.noteLastClickHadNoVisibleEffect(); }

private:
    Actuator& inner_;
};

// Inherits the call recording and adds a count, so one object can show both that actions and that
// click marks arrive.
class MarkCountingActuator : public BareActuator {
public:
    int marks = 0;
    void noteLastClickHadNoVisibleEffect() override { ++marks; }
};

class BarePerceiver : public Perceiver {
public:
    Observation observe(const ObserveOptions&) override {
        Observation o;
        o.id = 1;
        return o;
    }
};

class BareSettler : public Settler {
public:
    // The fixed 120 lets a test recognise that the value came from this override.
    double settle(const Action&, const ActionResult&, const std::shared_ptr<CancelToken>&) override { return 120; }
};

}  // namespace

// The expected values are written out field by field, so a maker that filled in something extra,
// such as a point or a time, would fail the comparison.
TEST(ActionResultMakers, SuccessAndFailureLeaveTheRestEmpty) {
    struct Case {
        ActionResult made;
        ActionResult want;
    };
    const Case cases[] = {
        {ActionResult::failure("Nothing to click.", "none"),
         ActionResult{false, "none", "Nothing to click.", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}},
        {ActionResult::success("Clicked.", "ax-press"),
         ActionResult{true, "ax-press", "Clicked.", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}},
        {ActionResult::success("Read it.", "ax", "hello", std::nullopt),
         ActionResult{true, "ax", "Read it.", "hello", std::nullopt, 0, std::nullopt, std::nullopt}},
        {ActionResult::success("Clicked.", "hid-events", std::nullopt, Point{3, 4}),
         ActionResult{true, "hid-events", "Clicked.", std::nullopt, Point{3, 4}, 0, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.made, c.want) << c.made.message;

    ActionResult timed = ActionResult::success("Clicked.", "ax-press");
    timed.ms = 12.5;
    timed.app = AppInfo{"Mail", "com.apple.mail", 7};
    timed.startedUptime = 100.25;
    // The timed result has the same message and method as the plain one, so the inequality shows
    // that equality looks beyond those.
    EXPECT_NE(timed, ActionResult::success("Clicked.", "ax-press"));
}

TEST(ActingContractsDefaults, PlainFormForwardsWithNoDropWindow) {
    BareActuator actuator;
    // The calls go through the base type because the four-argument override in BareActuator hides
    // the inherited three-argument form by C++ name lookup.
    Actuator& asActuator = actuator;
    Observation look;
    look.id = 9;
    ScreenWindow drop{2, "Finder", "Desktop", 55, 301, Rect{0, 0, 400, 300}, false, false};
    auto cancel = CancelToken::make();
    Action drag = Action::Drag{Target::element(1), Target::point(10, 20)};

    ActionResult plain = asActuator.perform(drag, &look, cancel);
    ActionResult dropped = asActuator.perform(drag, &look, &drop, cancel);
    // BareActuator answers the same whatever it is given, so the difference between the two calls
    // has to be read from the recorded arguments below.
    EXPECT_EQ(dropped, plain);
    ASSERT_EQ(actuator.calls.size(), 2u);
    for (const auto& call : actuator.calls) {
        EXPECT_EQ(call.action, drag);
        EXPECT_EQ(call.observation, &look);
        EXPECT_EQ(call.cancel, cancel.get());
    }
    // The three-argument form must arrive as a null drop window, and the longer form must keep the
    // caller's own pointer.
    EXPECT_EQ(actuator.calls[0].dropOnto, nullptr);
    EXPECT_EQ(actuator.calls[1].dropOnto, &drop);
    // Observation, drop window and token may all be null here, since the actuator records them
    // without following them.
    asActuator.perform(drag, nullptr, nullptr, nullptr);
    EXPECT_EQ(actuator.calls.back().observation, nullptr);
    // Ignored unless an actuator keeps clicks.
    asActuator.noteLastClickHadNoVisibleEffect();
}

TEST(ActingContractsDefaults, AWrapperPassesDropWindowsAndTheClickMarkOn) {
    MarkCountingActuator inner;
    PassingActuator wrapper(inner);
    Actuator& outer = wrapper;
    ScreenWindow drop{3, "Notes", "Todo", 61, 402, Rect{10, 10, 300, 200}, false, false};
    auto cancel = CancelToken::make();
    Action drag = Action::Drag{Target::element(4), Target::element(5)};

    (void)outer.perform(drag, nullptr, &drop, cancel);
    (void)outer.perform(drag, nullptr, cancel);
    ASSERT_EQ(inner.calls.size(), 2u);
    EXPECT_EQ(inner.calls[0].dropOnto, &drop);
    EXPECT_EQ(inner.calls[1].dropOnto, nullptr);
    outer.noteLastClickHadNoVisibleEffect();
    // Exactly one mark shows that the wrapper neither drops nor repeats it.
    EXPECT_EQ(inner.marks, 1);
}

// An empty optional means "cannot tell", which differs from a definite false.
TEST(ActingContractsDefaults, PerceiverAndSettlerCannotTell) {
    BarePerceiver perceiver;
    Observation look = perceiver.observe(ObserveOptions::full());
    EXPECT_EQ(perceiver.seenUnchanged({Rect{0, 0, 10, 10}}, look), std::nullopt);
    // Even with no rectangles to compare, the default gives no answer rather than true.
    EXPECT_EQ(perceiver.seenUnchanged({}, look), std::nullopt);

    BareSettler settler;
    EXPECT_EQ(settler.lastSawChange(), std::nullopt);
    EXPECT_EQ(settler.settle(Action::Wait{10}, ActionResult::success("Waited.", "none"), nullptr), 120);
    // Asked again after settle, because having settled once must not turn the default into an
    // answer.
    EXPECT_EQ(settler.lastSawChange(), std::nullopt);
}
