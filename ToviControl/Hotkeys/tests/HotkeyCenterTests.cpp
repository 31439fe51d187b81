/*
 * Drives HotkeyCenter against a simulated desktop. A test registers shortcuts under names, then
 * either lets the simulated person press keys or hands events straight to handleEvent. Handlers do
 * not run on the spot: they wait on a manually driven main executor and add a line to `ran` once
 * it is drained. That list therefore shows which handlers ran and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviControl/Hotkeys/HotkeyCenter.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviControl;
namespace P = ToviPlatform;

namespace {

const Shortcut talk(49, Shortcut::controlKey);                        // ⌃Space
const Shortcut stop(47, Shortcut::controlKey | Shortcut::optionKey);  // ⌃⌥.
const Shortcut summon(49, Shortcut::optionKey);                       // ⌥Space

// Member order matters: each member uses ones declared above it, and destruction runs in reverse.
// The center thus goes first, while its executor and the installed desktop still exist.
class HotkeyCenterTest : public ::testing::Test {
protected:
    ToviCore::ManualClock clock;
    ToviSim::SimDesktop sim{clock, ToviSim::Scene::standard()};
    P::ScopedDesktop installed{sim.desktop()};
    std::vector<std::string> ran;
    P::ManualMainExecutor main;
    HotkeyCenter center{main};

    // The handler captures the fixture, so it must not run after the test ends.
    std::function<void()> note(std::string what) {
        return [this, what] { ran.push_back(what); };
    }
    // Drains the executor, so the handlers of the press and its release have run on return.
    void press(const Shortcut& s) {
        sim.person().pressHotKey(s.keyCode, s.modifiers);
        main.runUntilIdle();
    }
};

using Ran = std::vector<std::string>;

}  // namespace

TEST_F(HotkeyCenterTest, PressAndReleaseRunTheirHandlers) {
    ASSERT_TRUE(center.registerHotkey("talk", talk, note("talk down"), note("talk up")));
    ASSERT_TRUE(center.registerHotkey("stop", stop, note("stop")));
    press(talk);
    press(stop);  // its release is consumed without a call
    press(summon);
    EXPECT_EQ(ran, (Ran{"talk down", "talk up", "stop"}));
    EXPECT_EQ(center.shortcut("talk"), talk);
    EXPECT_FALSE(center.shortcut("summon"));
}

TEST_F(HotkeyCenterTest, HandlersRunOnTheMainExecutor) {
    ASSERT_TRUE(center.registerHotkey("summon", summon, note("summon")));
    // Pressed from another thread while nobody drains the executor, so a handler run directly on
    // the pressing thread would show up in `ran` too early.
    auto pressed = ToviTesting::runAsync([&] { sim.person().pressHotKey(summon.keyCode, summon.modifiers); });
    ASSERT_TRUE(ToviTesting::settles(pressed));
    EXPECT_TRUE(ran.empty());  // queued for the main thread
    main.runUntilIdle();
    EXPECT_EQ(ran, (Ran{"summon"}));
}

TEST_F(HotkeyCenterTest, ATakenCombinationIsRefusedAndTheOldKeyStays) {
    sim.takeHotKey({summon.keyCode, summon.modifiers, "Spotlight"});
    EXPECT_FALSE(center.registerHotkey("summon", summon, note("summon")));
    EXPECT_FALSE(center.shortcut("summon"));

    ASSERT_TRUE(center.registerHotkey("talk", talk, note("talk")));
    // A refused move must leave the shortcut and its handler as they were: the press below yields
    // "talk", not "talk on summon".
    EXPECT_FALSE(center.registerHotkey("talk", summon, note("talk on summon")));
    EXPECT_EQ(center.shortcut("talk"), talk);
    press(talk);
    EXPECT_EQ(ran, (Ran{"talk"}));
}

TEST_F(HotkeyCenterTest, ReRegistration) {
    ASSERT_TRUE(center.registerHotkey("talk", talk, note("first")));
    // The same shortcut again only swaps the handlers: one registration.
    ASSERT_TRUE(center.registerHotkey("talk", talk, note("second")));
    press(talk);
    EXPECT_EQ(ran, (Ran{"second"}));
    ran.clear();
    // A new shortcut: the old key stops firing, the new one fires.
    ASSERT_TRUE(center.registerHotkey("talk", summon, note("moved")));
    // Adds nothing, so "moved" can come only from the next press.
    press(talk);
    press(summon);
    EXPECT_EQ(ran, (Ran{"moved"}));
    EXPECT_EQ(center.shortcut("talk"), summon);
    // The freed combination can be taken by another name.
    ASSERT_TRUE(center.registerHotkey("stop", talk, note("stop")));
    press(talk);
    EXPECT_EQ(ran, (Ran{"moved", "stop"}));
}

TEST_F(HotkeyCenterTest, EventsOfOthersAndOfRemovedKeysPassOn) {
    ASSERT_TRUE(center.registerHotkey("talk", talk, note("talk")));  // number 1
    // The number matches but the signature does not; both must fit before an event is consumed.
    EXPECT_EQ(center.handleEvent(P::kEventHotKeyPressed, {P::fourCharCode("Othr"), 1}),
              P::HotKeyStatus::eventNotHandledErr);
    EXPECT_EQ(center.handleEvent(P::kEventHotKeyPressed, {HotkeyCenter::signature, 1}), P::HotKeyStatus::noErr);
    EXPECT_EQ(center.handleEvent(P::kEventHotKeyReleased, {HotkeyCenter::signature, 1}), P::HotKeyStatus::noErr);
    main.runUntilIdle();
    EXPECT_EQ(ran, (Ran{"talk"}));

    center.unregisterAll();
    EXPECT_FALSE(center.shortcut("talk"));
    EXPECT_EQ(center.handleEvent(P::kEventHotKeyPressed, {HotkeyCenter::signature, 1}),
              P::HotKeyStatus::eventNotHandledErr);
    // Numbering goes on where it stood.
    ASSERT_TRUE(center.registerHotkey("stop", stop, note("stop")));
    // Number 1 is not reused after unregisterAll, so a late event for a removed key cannot reach a
    // newer one.
    EXPECT_EQ(center.handleEvent(P::kEventHotKeyPressed, {HotkeyCenter::signature, 2}), P::HotKeyStatus::noErr);
    center.unregister("stop");
    center.unregister("never registered");
    // The single "stop" expected below was queued by the direct event before the key was
    // unregistered; this press adds none.
    press(stop);
    main.runUntilIdle();
    EXPECT_EQ(ran, (Ran{"talk", "stop"}));
}
