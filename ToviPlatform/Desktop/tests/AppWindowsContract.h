/*
 * Runs each case on a fresh harness made by the test parameter, and skips it when the harness says
 * it cannot run. Cases that need windows first add a main window and a bar, then order them out or
 * back or hide the app. They read the result from the app's own list and, where there is a window
 * server, from its on-screen list too. Cases about watching receive changes on a run loop the test
 * controls.
 */
#pragma once
// The behaviour every AppWindows back-end must show, as one parameterised
// suite (instantiate it as WakeEventsContract.h shows). A back-end whose app
// has no windows of its own cannot be given one: the tests that need a
// window skip there, and what it answers without windows is pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Desktop/tests/WatchRecorder.h"

namespace ToviPlatform::Contract {

// A back-end has to supply only appWindows and addWindow. The defaults stand for one that can run,
// has no window server list and cannot hide its app.
class AppWindowsHarness {
public:
    virtual ~AppWindowsHarness() = default;
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<AppWindows> appWindows() = 0;
    // The window server's list, where the back-end has one.
    virtual std::shared_ptr<Windows> windowServer() { return nullptr; }
    // Gives the app a window like `like` (frame, level, panel, role) and
    // answers its number; none where the app cannot have windows here.
    virtual std::optional<std::uint32_t> addWindow(const AppWindow& like) = 0;
    // Hides the app; false where it cannot be hidden here.
    virtual bool hideApp() { return false; }
};

using AppWindowsHarnessFactory = std::function<std::unique_ptr<AppWindowsHarness>()>;

class AppWindowsContract : public ::testing::TestWithParam<AppWindowsHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        // The skip returns from here, so app stays null, and googletest then leaves the test body
        // out.
        if (auto why = harness->missing()) GTEST_SKIP() << "no app windows here: " << *why;
        app = harness->appWindows();
    }

    // A main window and the bar's panel, or a skip.
    bool addMainAndBar() {
        // Level, role and isPanel keep their defaults here; a later case expects these to read
        // back as normalWindowLevel, other and false.
        main = harness->addWindow(AppWindow{.frame = makeRect(200, 150, 700, 500)});
        bar = harness->addWindow(
            AppWindow{.frame = makeRect(500, 780, 440, 56), .isPanel = true, .level = 3, .role = AppWindowRole::bar});
        // Both numbers must be there, since the cases dereference main and bar without checking
        // again.
        return main && bar;
    }
    // Asks the app for its list at each call and returns a copy, so a result taken before an
    // orderOut does not show its effect.
    [[nodiscard]] std::optional<AppWindow> window(std::uint32_t number) {
        for (const auto& w : app->windows())
            if (w.number == number) return w;
        return std::nullopt;
    }
    // Has three answers: empty when there is no server or no list, otherwise whether the window is
    // on screen. Callers test for a value first and then read it, so a back-end without a server
    // passes over that check.
    [[nodiscard]] std::optional<bool> listed(std::uint32_t number) {
        auto server = harness->windowServer();
        if (!server) return std::nullopt;
        const auto rows = server->copyWindowInfo(WindowListOption::onScreenOnly);
        if (!rows) return std::nullopt;
        return std::any_of(rows->begin(), rows->end(), [&](const PlistDict& row) {
            const auto found = row.find(WindowKey::number);
            // Property list numbers are read as double, which holds every 32-bit window number
            // exactly. A row without a number never matches.
            return found != row.end() && found->second.number() == static_cast<double>(number);
        });
    }

    // Declared before app, so the fixture releases app first and the harness after it.
    std::unique_ptr<AppWindowsHarness> harness;
    std::shared_ptr<AppWindows> app;
    std::optional<std::uint32_t> main;
    std::optional<std::uint32_t> bar;
};

// A macro and not a function, because GTEST_SKIP returns only from the function it stands in and
// has to end the test body itself.
#define TOVI_NEEDS_APP_WINDOWS() \
    if (!addMainAndBar()) GTEST_SKIP() << "the app cannot have windows of its own here"

TEST_P(AppWindowsContract, NumbersItHasNoWindowOfAreRefused) {
    EXPECT_FALSE(app->orderOut(987654));
    EXPECT_FALSE(app->orderBack(987654));
}

TEST_P(AppWindowsContract, AnAppNotHiddenSaysSo) { EXPECT_FALSE(app->isHidden()); }

TEST_P(AppWindowsContract, WindowsComeWithWhatTheAppKnowsOfThem) {
    TOVI_NEEDS_APP_WINDOWS();
    const auto m = window(*main);
    const auto b = window(*bar);
    ASSERT_TRUE(m && b);
    EXPECT_EQ(m->frame, makeRect(200, 150, 700, 500)) << "global top-left points";
    EXPECT_TRUE(m->visible && m->occlusionVisible && m->onActiveSpace);
    EXPECT_FALSE(m->isPanel || m->miniaturized || m->ignoresMouseEvents);
    EXPECT_EQ(m->level, normalWindowLevel);
    EXPECT_EQ(m->role, AppWindowRole::other);
    EXPECT_TRUE(b->isPanel);
    EXPECT_EQ(b->level, 3);
    EXPECT_EQ(b->role, AppWindowRole::bar);
    EXPECT_GT(b->alpha, 0.01);
    if (const auto shown = listed(*bar)) {
        EXPECT_TRUE(*shown) << "the window server lists the app's windows";
    }
}

TEST_P(AppWindowsContract, AWindowOrderedOutStaysTheAppsButLeavesTheScreen) {
    TOVI_NEEDS_APP_WINDOWS();
    EXPECT_TRUE(app->orderOut(*bar));
    const auto b = window(*bar);
    ASSERT_TRUE(b) << "still one of the app's windows";
    EXPECT_FALSE(b->visible);
    EXPECT_FALSE(b->occlusionVisible);
    if (const auto shown = listed(*bar)) {
        EXPECT_FALSE(*shown);
    }
    EXPECT_TRUE(app->orderOut(*bar)) << "ordering out again changes nothing";
    EXPECT_TRUE(window(*main)->visible) << "the other windows stay";
}

TEST_P(AppWindowsContract, AWindowOrderedBackStaysOnTheScreen) {
    TOVI_NEEDS_APP_WINDOWS();
    EXPECT_TRUE(app->orderBack(*main));
    EXPECT_TRUE(window(*main)->visible);
    if (const auto shown = listed(*main)) {
        EXPECT_TRUE(*shown);
    }
    // Takes the window off the screen first, so that the next orderBack has to bring it in and not
    // merely move it.
    ASSERT_TRUE(app->orderOut(*main));
    EXPECT_TRUE(app->orderBack(*main)) << "ordering back brings an ordered-out window in, at the back";
    EXPECT_TRUE(window(*main)->visible);
}

TEST_P(AppWindowsContract, WatchersHearOfWindowsOrderedOutAndBack) {
    TOVI_NEEDS_APP_WINDOWS();
    WatchRecorder<AppWindowsChange> recorder;
    auto watch = app->watch(recorder.runLoop(), recorder.handler());
    ASSERT_TRUE(app->orderOut(*bar));
    ASSERT_TRUE(app->orderBack(*main));
    // Waits for two changes, one for each order above. Their names are left open, except that they
    // may not be empty.
    ASSERT_TRUE(recorder.waitFor(2));
    for (const auto& change : recorder.values()) EXPECT_FALSE(change.notification.empty());
}

TEST_P(AppWindowsContract, ACancelledWatchRunsNothingNotEvenWhatWasPosted) {
    TOVI_NEEDS_APP_WINDOWS();
    HeldRunLoop held;
    int calls = 0;
    auto watch = app->watch(held.runLoop(), [&](const AppWindowsChange&) { ++calls; });
    // This change is posted while the watch is live but stays queued in the held loop. Cancelling
    // must drop it, as well as whatever the later orderBack causes.
    ASSERT_TRUE(app->orderOut(*bar));
    watch->cancel();
    ASSERT_TRUE(app->orderBack(*bar));
    // At least one queued item must run; otherwise a count of 0 calls would prove nothing.
    EXPECT_GE(held.runAll(), 1u);
    EXPECT_EQ(calls, 0);
}

TEST_P(AppWindowsContract, AHiddenAppShowsNoWindowAndSaysWhy) {
    TOVI_NEEDS_APP_WINDOWS();
    WatchRecorder<AppWindowsChange> recorder;
    // The watch starts before the app is hidden, so the change cannot be missed.
    auto watch = app->watch(recorder.runLoop(), recorder.handler());
    if (!harness->hideApp()) GTEST_SKIP() << "the app cannot be hidden here";
    EXPECT_TRUE(app->isHidden());
    for (const auto& w : app->windows()) EXPECT_FALSE(w.visible) << w.number;
    ASSERT_TRUE(recorder.waitFor(1));
    const auto got = recorder.values();
    // Hiding may bring other changes as well, so the expected one may stand anywhere among those
    // received.
    EXPECT_NE(
        std::find(got.begin(), got.end(), AppWindowsChange{std::string(AppWindowNotification::applicationDidHide)}),
        got.end());
}

TEST_P(AppWindowsContract, AWatchMayOutliveItsBackEnd) {
    WatchRecorder<AppWindowsChange> recorder;
    auto watch = app->watch(recorder.runLoop(), recorder.handler());
    // Gives up the test's hold on both the back-end and its harness while the watch lives on, so
    // cancel has to work without them.
    app.reset();
    harness.reset();
    watch->cancel();
    EXPECT_TRUE(watch->isCancelled());
}

#undef TOVI_NEEDS_APP_WINDOWS

}  // namespace ToviPlatform::Contract
