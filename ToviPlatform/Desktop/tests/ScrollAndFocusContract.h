#pragma once
// Who holds the keyboard, and acts that answer late, as every desktop
// back-end must show them.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, ScrollAndFocusContract, ::testing::Values(HarnessFactory(makeScrollHarness)));
//
// The harness stages one regular app in front ("Contract", bundle id
// "org.lanternfly.contract"; the harness's app) with
//   - a window titled "Contract" at (100, 100, 600, 400), its main window,
//     holding a button titled "OK" at (120, 140, 80, 24) whose press sets
//     the value of the static text identified "status" (220, 140, 200, 24,
//     value "idle") to "pressed", and a text field identified "name" at
//     (120, 180, 200, 24), empty, focused;
//   - a floating palette titled "Palette" at (720, 100, 200, 200) above it
//     that does not take the keyboard;
//   - a second window titled "Notes" at (100, 520, 300, 160), behind the
//     first, holding a text field identified "note" at (120, 580, 200, 24),
//     empty, focused in its window;
// and a second app ("Launcher", bundle id "org.lanternfly.launcher", an
// accessory app, not in front) whose panel titled "Launcher" at
// (420, 560, 600, 60) holds the keyboard while Contract stays in front, with
// a text field identified "query", empty, focused; on the US keyboard
// layout, on one main display at (0, 0).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

class ScrollAndFocusContract : public ContractSuite {
protected:
    static constexpr std::uint16_t keyA = 0;

    // The child of one of the app's windows with `attribute` equal to `value`.
    Element find(const Element& application, std::string_view attribute, const std::string& value) {
        for (const auto& w : list(application, AXAttr::windows))
            for (const auto& k : list(*w.as<Element>(), AXAttr::children))
                if (auto e = k.as<Element>(); e && text(*e, attribute) == value) return *e;
        return {};
    }
    // The app's window of that title (null: none).
    Element windowTitled(const std::string& title) {
        for (const auto& w : list(app, AXAttr::windows))
            if (const Element* e = w.as<Element>(); e && text(*e, AXAttr::title) == title) return *e;
        return {};
    }
    // The app the system-wide element names as focused.
    Element focusedApplication() { return element(ax->systemWideElement(), AXAttr::focusedApplication); }
    Element launcher() {
        Element focused = focusedApplication();
        return focused.isNull() || focused == app ? Element{} : focused;
    }
    // An act sent to a slow app with a short time-out: it answers -25204 at
    // the time-out and is still carried out when the app gets to it.
    void answersLateButHappens(const Element& target, const std::function<AXError()>& act,
                               const std::function<std::string()>& effect, const std::string& before,
                               const std::string& after) {
        ASSERT_EQ(ax->setMessagingTimeout(target, 0.25f), AXErrors::success);
        harness->setResponseDelay(0.5);
        std::atomic<AXError> answer{1};
        std::thread acting([&] { answer = act(); });
        ASSERT_TRUE(harness->waitForBlocked(1));
        harness->advance(0.25);
        acting.join();
        EXPECT_EQ(answer.load(), AXErrors::cannotComplete);
        harness->setResponseDelay(0);
        EXPECT_EQ(effect(), before) << "done before the app got to it";
        harness->advance(0.25);
        EXPECT_EQ(effect(), after) << "an act answered late was not carried out";
    }
};

TEST_P(ScrollAndFocusContract, APanelHoldingTheKeyboardIsTheFocusedApplicationWhileAnotherIsInFront) {
    EXPECT_EQ(ax->copyAttributeValue(app, AXAttr::frontmost).value, AttributeValue(true));
    Element panelApp = launcher();
    ASSERT_FALSE(panelApp.isNull()) << "the system-wide focused application is the frontmost one";
    EXPECT_EQ(text(panelApp, AXAttr::title), "Launcher");
    EXPECT_EQ(ax->copyAttributeValue(panelApp, AXAttr::frontmost).value, AttributeValue(false));
    EXPECT_EQ(text(element(panelApp, AXAttr::focusedWindow), AXAttr::title), "Launcher");
    Element query = find(panelApp, AXAttr::identifier, "query");
    ASSERT_FALSE(query.isNull());
    EXPECT_EQ(element(ax->systemWideElement(), AXAttr::focusedUIElement), query);
}

TEST_P(ScrollAndFocusContract, TypedKeysGoToThePanelHoldingTheKeyboard) {
    Element panelApp = launcher();
    ASSERT_FALSE(panelApp.isNull());
    harness->personPressesKey(keyA);
    EXPECT_EQ(text(find(panelApp, AXAttr::identifier, "query")), "a");
    EXPECT_EQ(text(find(app, AXAttr::identifier, "name")), "") << "the frontmost app's field took the key";
}

TEST_P(ScrollAndFocusContract, AnAppsFocusedWindowNeedNotBeItsTopWindow) {
    auto windows = list(app, AXAttr::windows);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(text(*windows[0].as<Element>(), AXAttr::title), "Palette");
    EXPECT_EQ(text(element(app, AXAttr::focusedWindow), AXAttr::title), "Contract");
    EXPECT_EQ(text(element(app, AXAttr::mainWindow), AXAttr::title), "Contract");
    EXPECT_EQ(ax->copyAttributeValue(*windows[0].as<Element>(), AXAttr::main).value, AttributeValue(false));
}

TEST_P(ScrollAndFocusContract, TheKeyWindowIsTheOneKeysGoTo) {
    Element name = find(app, AXAttr::identifier, "name");
    Element note = find(app, AXAttr::identifier, "note");
    Element notes = windowTitled("Notes");
    ASSERT_FALSE(name.isNull() || note.isNull() || notes.isNull());
    auto typeA = [&] {
        Event e = makeKeyboardEvent(nullptr, 0, true);
        setUnicodeString(e, "a");
        desk->events().post(EventTapLocation::hid, e);
    };
    // A click on the front window's empty part takes the keys back from the panel, to its field.
    for (auto type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
        Event e = makeMouseEvent(nullptr, type, {500, 400}, MouseButton::left);
        e.setIntegerField(EventField::mouseEventClickState, 1);
        desk->events().post(EventTapLocation::hid, e);
    }
    typeA();
    EXPECT_EQ(text(name), "a");
    // Raised, the Notes window is key: the keys go to its field, not to the one focused before.
    ASSERT_EQ(ax->performAction(notes, AXAction::raise), AXErrors::success);
    EXPECT_EQ(text(element(app, AXAttr::focusedWindow), AXAttr::title), "Notes");
    EXPECT_EQ(element(app, AXAttr::focusedUIElement), note);
    typeA();
    EXPECT_EQ(text(note), "a");
    EXPECT_EQ(text(name), "a");
    // Raised again, the first window takes them back to its field.
    ASSERT_EQ(ax->performAction(windowTitled("Contract"), AXAction::raise), AXErrors::success);
    typeA();
    EXPECT_EQ(text(name), "aa");
    EXPECT_EQ(text(note), "a");
}

TEST_P(ScrollAndFocusContract, APressAnsweredAfterTheTimeoutIsStillCarriedOut) {
    if (!harness->canFault() || !harness->hasVirtualTime()) GTEST_SKIP() << "no slow apps on virtual time here";
    Element ok = find(app, AXAttr::title, "OK");
    Element status = find(app, AXAttr::identifier, "status");
    ASSERT_FALSE(ok.isNull());
    answersLateButHappens(
        ok, [&] { return ax->performAction(ok, AXAction::press); }, [&] { return text(status); }, "idle", "pressed");
}

TEST_P(ScrollAndFocusContract, ASetAnsweredAfterTheTimeoutIsStillCarriedOut) {
    if (!harness->canFault() || !harness->hasVirtualTime()) GTEST_SKIP() << "no slow apps on virtual time here";
    Element name = find(app, AXAttr::identifier, "name");
    ASSERT_FALSE(name.isNull());
    answersLateButHappens(
        name, [&] { return ax->setAttributeValue(name, AXAttr::value, AttributeValue("late")); },
        [&] { return text(name); }, "", "late");
}

}  // namespace ToviPlatform::Contract
