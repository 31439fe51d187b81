/*
 * Checks the router's navigation and the base logic of the main window. The router tests count
 * announcements, to show that repeated moves are silent while focus requests are not. The window
 * tests put a recording fake beneath MainWindow, set its state flags, and look at which steps
 * `show` takes and when `isKey` holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviUI/State/MainWindow.h"
#include "ToviUI/State/ToviRouter.h"

namespace ToviUI {
namespace {

TEST(ToviRouter, GoingToTheSamePageAgainChangesNothing) {
    ToviRouter router;
    EXPECT_TRUE(router.destination.get().isHome());
    EXPECT_EQ(router.lastSettingsPane.get(), SettingsPane::model);
    int heard = 0;
    auto page = router.destination.observe([&] { ++heard; });
    auto pane = router.lastSettingsPane.observe([&] { ++heard; });
    router.go(ToviDestination::settings(SettingsPane::voice));
    // One announcement from the page and one from the last settings pane, which moved from model
    // to voice.
    EXPECT_EQ(heard, 2);
    router.go(ToviDestination::settings(SettingsPane::voice));
    EXPECT_EQ(heard, 2);
    router.go(ToviDestination::home());
    EXPECT_EQ(heard, 3);
    // Going home changes the page only; the pane is remembered.
    EXPECT_EQ(router.lastSettingsPane.get(), SettingsPane::voice);
    router.go(ToviDestination::settings(SettingsPane::safety));
    EXPECT_EQ(router.lastSettingsPane.get(), SettingsPane::safety);
    EXPECT_NE(ToviDestination::settings(SettingsPane::safety), ToviDestination::settings(SettingsPane::voice));
}

TEST(ToviRouter, FocusingTheComposerAlwaysBumpsTheTick) {
    ToviRouter router;
    int pages = 0;
    int ticks = 0;
    auto page = router.destination.observe([&] { ++pages; });
    auto tick = router.focusComposerTick.observe([&] { ++ticks; });
    router.focusComposer();
    // Home is already showing, so the page stays silent, yet the tick still announces the request.
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(ticks, 1);
    router.go(ToviDestination::memory());
    router.focusComposer();
    EXPECT_TRUE(router.destination.get().isHome());
    // One change to the memory page and one back home, made by focusComposer itself.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(router.focusComposerTick.get(), 2);
}

TEST(ToviRouter, ThePrefillAnnouncesOnlyRealChanges) {
    ToviRouter router;
    int heard = 0;
    auto prefill = router.composerPrefill.observe([&] { ++heard; });
    router.composerPrefill.set("Summarise my inbox");
    router.composerPrefill.set("Summarise my inbox");
    EXPECT_EQ(heard, 1);
    router.composerPrefill.set(std::nullopt);
    EXPECT_EQ(heard, 2);
    // Both calls must return the same object, not equal copies.
    EXPECT_EQ(&ToviRouter::shared(), &ToviRouter::shared());
}

// A window layer that records what it was asked to do.
class FakeWindow : public MainWindow {
public:
    // Starts with no window in an inactive app, and only `visible` set, so a test switches on just
    // what it needs.
    bool active = false, window = false, key = false, visible = true, miniaturized = false, canOpen = false;
    std::vector<std::string> calls;

protected:
    void activateApp() override { calls.emplace_back("activate"); }
    bool isAppActive() const override { return active; }
    bool hasWindow() const override { return window; }
    bool windowIsKey() const override { return key; }
    bool windowIsVisible() const override { return visible; }
    bool windowIsMiniaturized() const override { return miniaturized; }
    void deminiaturizeWindow() override { calls.emplace_back("deminiaturize"); }
    void makeWindowKeyAndFront() override { calls.emplace_back("front"); }
    bool openWindow(std::string_view identifier) override {
        calls.emplace_back("open " + std::string(identifier));
        // `canOpen` decides the reported result; the request is recorded either way.
        return canOpen;
    }
};

TEST(MainWindow, ShowBringsBackOrReopensTheWindow) {
    FakeWindow shown;
    shown.window = true;
    shown.miniaturized = true;
    shown.show();
    // The app is activated first, and a miniaturized window is restored before it is brought to
    // the front.
    EXPECT_EQ(shown.calls, (std::vector<std::string>{"activate", "deminiaturize", "front"}));
    FakeWindow closed;
    closed.canOpen = true;
    closed.show();
    // With no window to bring forward, one is opened under the identifier "main", and no "front"
    // step follows.
    EXPECT_EQ(closed.calls, (std::vector<std::string>{"activate", "open main"}));
}

TEST(MainWindow, KeyOnlyWhenActiveVisibleAndNotMiniaturized) {
    FakeWindow window;
    EXPECT_FALSE(window.isKey());
    // From here one condition is changed at a time, so each false result has a single cause.
    window.window = window.key = true;
    EXPECT_FALSE(window.isKey());  // the app is in the background
    window.active = true;
    EXPECT_TRUE(window.isKey());
    window.miniaturized = true;
    EXPECT_FALSE(window.isKey());
    // Undone before hiding the window, so that visibility alone explains the last result.
    window.miniaturized = false;
    window.visible = false;
    EXPECT_FALSE(window.isKey());
}

}  // namespace
}  // namespace ToviUI
