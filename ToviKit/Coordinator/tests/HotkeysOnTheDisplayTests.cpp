// The coordinator's shortcuts grabbed on the tests' X display
// (scripts/with-x-display): the summon key pressed through XTest reaches
// it, and a combination another program holds is told as taken, in the
// window's words. Without a display they skip, saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "ToviControl/Shortcut/Shortcut.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveDesk;
using ToviControl::Shortcut;

const Shortcut summonKeys(49, Shortcut::optionKey);                       // ⌥Space, the settings' own
// The expected problem texts below spell this combination as ⌃⌥., so the constant and those texts
// have to change together.
const Shortcut stopKeys(47, Shortcut::controlKey | Shortcut::optionKey);  // ⌃⌥.

// The simulated desktop of the live desk is given real X hot keys here. A key sent by the keyboard
// goes through the X server to the coordinator's grab, and its effect shows once the desk is
// pumped. The second connection plays another program.
class CoordinatorHotkeysOnTheDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test's body from running, but googletest still calls TearDown,
        // which then meets a coordinator that was not started and an empty installed desktop.
        if (auto why = keyboard.missing()) GTEST_SKIP() << *why;
        other = ToviPlatform::Linux::XConnection::open(std::nullopt);
        ASSERT_TRUE(other);
        std::string why;
        host = ToviPlatform::Linux::withHostHotKeys(live.sim.desktop(), std::nullopt, &why);
        // The cast proves that the facility is the X one; if it is not, the reason written by the
        // call above is printed.
        ASSERT_TRUE(std::dynamic_pointer_cast<ToviPlatform::Linux::XcbHotKeys>(host->hotKeysFacility)) << why;
        // The desktop goes in before any test calls start(), which is when the shortcuts are
        // grabbed.
        installed.emplace(host);
        live.desk.coordinator->app.onSummon = [this] { ++summoned; };
    }
    void TearDown() override {
        // Unregistered on the display, while it is installed.
        live.desk.coordinator->shutdown();
        installed.reset();
    }

    ToviPlatform::Linux::Testing::XTestKeyboard keyboard;
    // Key grabs belong to an X client, and a grab is refused when a different client holds the
    // same combination. A conflict therefore needs a connection of its own.
    std::unique_ptr<ToviPlatform::Linux::XConnection> other;
    LiveDesk live;
    std::shared_ptr<const ToviPlatform::Desktop> host;
    // Optional, so that it can be filled after the checks in SetUp and emptied in TearDown while
    // the desk and the host desktop are still there.
    std::optional<ToviPlatform::ScopedDesktop> installed;
    int summoned = 0;
};

TEST_F(CoordinatorHotkeysOnTheDisplay, TheSummonKeyPressedOnTheKeyboardSummons) {
    live.desk.coordinator->start();
    // With no problem reported, a summon that fails to arrive below is a lost key press and not a
    // refused grab.
    EXPECT_TRUE(live.desk.model->shortcutProblems().empty());
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, true);
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, false);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        // Each pass pumps the desk, so that work queued by the key press gets to run before the
        // count is read.
        live.desk.pump();
        return summoned == 1;
    }));
}

// A window manager naming itself, as openbox does: its check window on the root.
void nameWindowManager(ToviPlatform::Linux::XConnection& x, const std::string& name) {
    xcb_connection_t* c = x.get();
    // By the window manager hints standard, this root property holds the id of a window, and that
    // window's _NET_WM_NAME is the manager's name.
    const xcb_atom_t check = x.atom("_NET_SUPPORTING_WM_CHECK");
    if (name.empty()) {
        // An empty name takes the pointer off the root window, so a check window made earlier can
        // no longer be found through it.
        xcb_delete_property(c, x.root(), check);
    } else {
        // The window only carries a property and is not mapped. An input-only window must have
        // border width 0, as passed here.
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        // Format 8 counts the value in bytes, so the size of the UTF-8 string is the right length;
        // the window id below is one item of format 32.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(name.size()), name.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), check, XCB_ATOM_WINDOW, 32, 1, &window);
    }
    // The server handles one connection's requests in order, so once this reply is back the
    // property is in place for other connections too. The reply is allocated by xcb and must be
    // freed by the caller.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

TEST_F(CoordinatorHotkeysOnTheDisplay, AShortcutAnotherProgramHoldsIsToldAsTakenAndTheOthersWork) {
    // Taken before start(), so the coordinator's own grab of the stop key meets a holder already
    // there. 0 means the grab succeeded.
    ASSERT_EQ(ToviPlatform::Linux::Testing::grabElsewhere(*other, stopKeys.keyCode, stopKeys.modifiers), 0);
    struct Case {
        const char* windowManager;
        const char* problem;
    };
    // The first case has a named window manager and the second has none, which drops "Openbox or"
    // from the sentence.
    const Case cases[] = {
        {"Openbox",
         "⌃⌥. is already used by Openbox or another program on this desktop. Click the shortcut to record another."},
        {"", "⌃⌥. is already used by another program on this desktop. Click the shortcut to record another."},
    };
    live.desk.coordinator->start();
    for (const auto& c : cases) {
        nameWindowManager(*other, c.windowManager);
        // Registering again makes the problem text anew for the current window manager. Comparing
        // the whole map shows that "stop" is its single entry, so the summon key was grabbed both
        // times.
        live.desk.coordinator->machine().registerHotkeys();
        EXPECT_EQ(live.desk.model->shortcutProblems(), (std::map<std::string, std::string>{{"stop", c.problem}}));
    }
    EXPECT_EQ(live.desk.model->notice(), "A shortcut could not be set. See Settings › Shortcuts.");
    // The shortcuts have now been registered three times, by start() and by the two cases, and one
    // press still has to count once.
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, true);
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, false);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        live.desk.pump();
        return summoned == 1;
    })) << "the summon key still works";
}

// The stop key of the Shortcuts pane: Escape pressed in any program stops
// the task, and it is held only while a task is accepted.
TEST_F(CoordinatorHotkeysOnTheDisplay, EscapeFromAnyProgramStopsTheTaskAndIsHeldOnlyMeanwhile) {
    live.desk.coordinator->start();
    // Escape has two numbers here: the Shortcut code, which grabElsewhere and macKey take, and the
    // X key code, which xcb_ungrab_key needs.
    const std::uint8_t escape = ToviPlatform::Linux::xKeyCode(ToviControl::Shortcut::escapeKeyCode).value();
    // Asks by trying: if the second connection is refused Escape, another client holds it. If it
    // gets the key, it must give it back at once, or this probe would itself block the
    // coordinator's next grab.
    const auto heldByUs = [&] {
        const auto refused =
            ToviPlatform::Linux::Testing::grabElsewhere(*other, ToviControl::Shortcut::escapeKeyCode, 0);
        if (!refused) {
            xcb_ungrab_key(other->get(), escape, other->root(), 0);
            // The round trip makes sure that the server has released the key before the
            // coordinator asks for it on another connection.
            std::free(xcb_get_input_focus_reply(other->get(), xcb_get_input_focus(other->get()), nullptr));
        }
        return refused != 0;
    };
    EXPECT_FALSE(heldByUs()) << "no task: Escape belongs to the program in front";
    EXPECT_EQ(live.desk.handle("write a note"), "submitted");
    live.desk.taskRow();
    live.desk.engine->running = true;
    EXPECT_TRUE(heldByUs());
    keyboard.macKey(ToviControl::Shortcut::escapeKeyCode, true);
    keyboard.macKey(ToviControl::Shortcut::escapeKeyCode, false);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        live.desk.pump();
        const auto calls = live.desk.engine->calls();
        return std::find(calls.begin(), calls.end(), "stop you pressed Escape") != calls.end();
    }));
    // The end of the task is played by hand: the engine stops running, then armInput(false) lets
    // go of Escape, and the probe can have it again.
    live.desk.engine->running = false;
    live.desk.coordinator->machine().armInput(false);
    EXPECT_FALSE(heldByUs());
}

// In the app's own window, where the grab takes the key too, a first Escape
// answers the open card no and the task goes on.
TEST_F(CoordinatorHotkeysOnTheDisplay, EscapeInTheAppsWindowDeclinesItsCardFirst) {
    live.desk.coordinator->start();
    // Stands in for the app's window having the keyboard, which makes the open card the first to
    // get Escape.
    live.desk.coordinator->app.isMainWindowKey = [] { return true; };
    EXPECT_EQ(live.desk.handle("send it"), "submitted");
    live.desk.taskRow();
    const std::string task = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11";
    live.desk.engine->running = true;
    // This clock is never advanced, so an answer in the reply comes from the key press and not
    // from time running out.
    auto time = std::make_shared<ToviCore::ManualClock>();
    auto reply = ConfirmReply::make({.clock = time, .sleeper = time}, 60);
    live.desk.coordinator->cards()->beginConfirm({.question = "Send it?", .reason = "It goes to Sam."}, task, reply);
    live.desk.pump();
    keyboard.macKey(ToviControl::Shortcut::escapeKeyCode, true);
    keyboard.macKey(ToviControl::Shortcut::escapeKeyCode, false);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        live.desk.pump();
        // The reply holds no value until the card is answered.
        return reply->value().has_value();
    }));
    // Equal only to an answer of no; an empty reply would not compare equal to false.
    EXPECT_EQ(reply->value(), false);
    // Read after the reply has its answer, so the press has already been dealt with when the stop
    // call is looked for.
    const auto calls = live.desk.engine->calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "stop you pressed Escape"), calls.end()) << "the task goes on";
    live.desk.engine->running = false;
    live.desk.coordinator->machine().armInput(false);
}

}  // namespace
}  // namespace ToviKit
