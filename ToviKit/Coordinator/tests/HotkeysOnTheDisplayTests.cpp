// The coordinator's shortcuts grabbed on the tests' X display
// (scripts/with-x-display): the summon key pressed through XTest reaches
// it, and a combination another program holds is told as taken, in the
// window's words. Without a display they skip, saying so.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ToviControl/Shortcut/Shortcut.h"
#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveDesk;
using ToviControl::Shortcut;

const Shortcut summonKeys(49, Shortcut::optionKey);                       // ⌥Space, the settings' own
const Shortcut stopKeys(47, Shortcut::controlKey | Shortcut::optionKey);  // ⌃⌥.

class CoordinatorHotkeysOnTheDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = keyboard.missing()) GTEST_SKIP() << *why;
        other = ToviPlatform::Linux::XConnection::open(std::nullopt);
        ASSERT_TRUE(other);
        std::string why;
        host = ToviPlatform::Linux::withHostHotKeys(live.sim.desktop(), std::nullopt, &why);
        ASSERT_TRUE(std::dynamic_pointer_cast<ToviPlatform::Linux::XcbHotKeys>(host->hotKeysFacility)) << why;
        installed.emplace(host);
        live.desk.coordinator->app.onSummon = [this] { ++summoned; };
    }
    void TearDown() override {
        // Unregistered on the display, while it is installed.
        live.desk.coordinator->shutdown();
        installed.reset();
    }

    ToviPlatform::Linux::Testing::XTestKeyboard keyboard;
    std::unique_ptr<ToviPlatform::Linux::XConnection> other;
    LiveDesk live;
    std::shared_ptr<const ToviPlatform::Desktop> host;
    std::optional<ToviPlatform::ScopedDesktop> installed;
    int summoned = 0;
};

TEST_F(CoordinatorHotkeysOnTheDisplay, TheSummonKeyPressedOnTheKeyboardSummons) {
    live.desk.coordinator->start();
    EXPECT_TRUE(live.desk.model->shortcutProblems().empty());
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, true);
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, false);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        live.desk.pump();
        return summoned == 1;
    }));
}

TEST_F(CoordinatorHotkeysOnTheDisplay, AShortcutAnotherProgramHoldsIsToldAsTakenAndTheOthersWork) {
    ASSERT_EQ(ToviPlatform::Linux::Testing::grabElsewhere(*other, stopKeys.keyCode, stopKeys.modifiers), 0);
    live.desk.coordinator->start();
    EXPECT_EQ(live.desk.model->shortcutProblems(),
              (std::map<std::string, std::string>{{"stop", "⌃⌥. is already used by macOS or another app."}}));
    EXPECT_EQ(live.desk.model->notice(), "A shortcut could not be set. See Settings › Shortcuts.");
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, true);
    keyboard.key(summonKeys.keyCode, summonKeys.modifiers, false);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        live.desk.pump();
        return summoned == 1;
    })) << "the summon key still works";
}

}  // namespace
}  // namespace ToviKit
