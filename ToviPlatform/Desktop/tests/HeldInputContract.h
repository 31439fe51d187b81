#pragma once
// Holding the mouse button and holding keys, as a Mac answers them (this
// suite needs virtual time): a press held on a control past its hold delay
// runs what the control does when held (its release is then no click),
// while a shorter press is a click; a key the person holds down repeats
// (key downs with the autorepeat field set) after the initial delay and then
// at the interval the global preferences InitialKeyRepeat and KeyRepeat give
// (in ticks of 15 ms; 25 and 6 when unset; at least one tick), the last key
// pressed repeating, until it is let go. A key down a program posts does not
// repeat by itself: the program posts its own repeats, which type again.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, HeldInputContract, ::testing::Values(HeldInputFactory(makeHeldInputHarness)));
//
// The harness stages one regular app in front ("Hold", bundle id
// "org.lanternfly.hold"), on the US keyboard layout, with one window at
// (100, 100, 600, 400) holding a text field "typed" at (120, 140, 300, 24),
// empty and focused; a button "more" at (120, 200, 80, 30) whose press sets
// the static text "status" (at (120, 260, 200, 24), "idle" at first) to
// "pressed", and which, held for 0.5 s, sets it to "held" and shows its menu
// (an AXMenu child holding the items First and Second).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/Desktop/tests/ContractReads.h"

namespace ToviPlatform::Contract {

class HeldInputHarness : public ContractHarness {
public:
    // The person presses a key down, or lets it go, unmarked, at the HID level.
    virtual void personKeyDown(std::uint16_t keyCode) = 0;
    virtual void personKeyUp(std::uint16_t keyCode) = 0;
};
using HeldInputFactory = std::function<std::unique_ptr<HeldInputHarness>()>;

class HeldInputContract : public BasicContractSuite<HeldInputHarness> {
protected:
    static constexpr std::uint16_t keyA = 0, keyS = 1;

    void SetUp() override {
        BasicContractSuite::SetUp();
        if (IsSkipped()) return;
        if (!harness->hasVirtualTime()) GTEST_SKIP() << "needs virtual time";
        source = desk->events().createEventSource(-1);
        typed = identified(app, "typed");
        more = identified(app, "more");
        status = identified(app, "status");
        ASSERT_FALSE(typed.isNull());
        ASSERT_FALSE(more.isNull());
    }
    void mouse(std::uint32_t type, Point at) {
        Event e = makeMouseEvent(&*source, type, at, MouseButton::left);
        e.setIntegerField(EventField::mouseEventClickState, 1);
        desk->events().post(EventTapLocation::hid, e);
    }
    bool menuShows() {
        for (const auto& k : list(more, AXAttr::children))
            if (text(*k.as<Element>(), AXAttr::role) == AXRoles::menu) return true;
        return false;
    }
    void setRepeat(std::optional<std::int64_t> initial, std::optional<std::int64_t> interval) {
        auto set = [&](std::string_view key, std::optional<std::int64_t> ticks) {
            std::optional<PlistValue> value;
            if (ticks) value = PlistValue(*ticks);
            desk->preferences().setValue(key, value, PreferencesDomain::global);
        };
        set(PreferencesKey::initialKeyRepeat, initial);
        set(PreferencesKey::keyRepeat, interval);
    }
    void clear() { ASSERT_EQ(ax->setAttributeValue(typed, AXAttr::value, AttributeValue("")), AXErrors::success); }
    void postKey(std::uint16_t code, bool down, bool autorepeat = false) {
        Event e = makeKeyboardEvent(&*source, code, down);
        e.setIntegerField(EventField::keyboardEventAutorepeat, autorepeat ? 1 : 0);
        desk->events().post(EventTapLocation::hid, e);
    }

    const Point button{160, 215};
    std::optional<EventSource> source;
    Element typed, more, status;
};

TEST_P(HeldInputContract, APressHeldPastItsHoldDelayRunsTheHoldAndIsNoClick) {
    mouse(EventType::mouseMoved, button);
    mouse(EventType::leftMouseDown, button);
    harness->advance(0.4);
    EXPECT_EQ(text(status), "idle");
    EXPECT_FALSE(menuShows());
    harness->advance(0.15);
    EXPECT_EQ(text(status), "held");
    EXPECT_TRUE(menuShows());
    mouse(EventType::leftMouseUp, button);
    EXPECT_EQ(text(status), "held") << "the release after a hold clicked";
}

TEST_P(HeldInputContract, AShorterPressIsAClickAndHoldsNothing) {
    mouse(EventType::mouseMoved, button);
    mouse(EventType::leftMouseDown, button);
    harness->advance(0.3);
    mouse(EventType::leftMouseUp, button);
    EXPECT_EQ(text(status), "pressed");
    harness->advance(1);
    EXPECT_FALSE(menuShows());
    // Dragged off the button before the delay: nothing is held either.
    mouse(EventType::leftMouseDown, button);
    Event away = makeMouseEvent(&*source, EventType::leftMouseDragged, Point{400, 400}, MouseButton::left);
    desk->events().post(EventTapLocation::hid, away);
    harness->advance(1);
    mouse(EventType::leftMouseUp, Point{400, 400});
    EXPECT_EQ(text(status), "pressed") << "held, or clicked once let go elsewhere";
    EXPECT_FALSE(menuShows());
}

TEST_P(HeldInputContract, AHeldKeyRepeatsAtThePreferencesRatesUntilLetGo) {
    struct Case {
        std::optional<std::int64_t> initialTicks, intervalTicks;
        double initial, interval;
    };
    for (const Case& c :
         {Case{std::nullopt, std::nullopt, 0.375, 0.090}, Case{15, 2, 0.225, 0.030}, Case{0, -3, 0.015, 0.015}}) {
        SCOPED_TRACE(::testing::Message() << c.initial << " then every " << c.interval);
        setRepeat(c.initialTicks, c.intervalTicks);
        clear();
        harness->personKeyDown(keyA);
        EXPECT_EQ(text(typed), "a");
        harness->advance(c.initial - 0.001);
        EXPECT_EQ(text(typed), "a");
        harness->advance(0.001);
        EXPECT_EQ(text(typed), "aa");
        harness->advance(c.interval);
        EXPECT_EQ(text(typed), "aaa");
        harness->advance(c.interval - 0.002);
        EXPECT_EQ(text(typed), "aaa");
        harness->personKeyUp(keyA);
        harness->advance(1);
        EXPECT_EQ(text(typed), "aaa") << "the key went on repeating once let go";
    }
}

TEST_P(HeldInputContract, OnlyTheLastKeyPressedRepeats) {
    setRepeat(10, 4);  // 150 ms, then every 60 ms
    clear();
    harness->personKeyDown(keyA);
    harness->personKeyDown(keyS);
    harness->advance(0.15);
    EXPECT_EQ(text(typed), "ass");
    harness->personKeyUp(keyA);  // not the one repeating
    harness->advance(0.06);
    EXPECT_EQ(text(typed), "asss");
    harness->personKeyUp(keyS);
    harness->advance(1);
    EXPECT_EQ(text(typed), "asss");
}

TEST_P(HeldInputContract, AProgramsKeyDownDoesNotRepeatButItsOwnRepeatsType) {
    clear();
    postKey(keyA, true);
    harness->advance(1);
    EXPECT_EQ(text(typed), "a");
    postKey(keyA, true, true);
    postKey(keyA, true, true);
    EXPECT_EQ(text(typed), "aaa");
    postKey(keyA, false);
    harness->advance(1);
    EXPECT_EQ(text(typed), "aaa");
}

}  // namespace ToviPlatform::Contract
