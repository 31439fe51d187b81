#pragma once
// The main window over the view fixture's model, router and virtual time,
// loaded into an offscreen window (the executable's QtApplication
// environment makes the application first) and active, past the sign-in
// screen and the first run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ToviUI/Settings/ModelServerPresentation.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"
#include "ToviUI/Views/MainView.h"

namespace ToviUI {

class MainViewTest : public ViewFixture {
public:
    // 2027-01-01 13:05 UTC when the test starts, moving with virtual time.
    static constexpr double startDate = 1798808700;

protected:
    void SetUp() override {
        model.signInRequired.set(false);
        model.onboardingDone.set(true);
        // Each test's window is the first of its run.
        ModelServerRefresh::throttle().last.reset();
        view = std::make_unique<MainView>(
            model, router, scheduler, [this] { return wallNow(); }, nullptr, animated());
        window = view->load();
        ASSERT_NE(window, nullptr) << "the main window's QML did not load";
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        shownCalls = take();
    }
    void TearDown() override { view.reset(); }
    // True where a test's motion runs (the orb's breath and turn).
    [[nodiscard]] virtual bool animated() const { return false; }

    QQuickItem* item(const char* name) {
        auto* found = window->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The calls but the typing notices (one for each edit of a non-empty text).
    std::vector<std::string> requests() {
        auto calls = take();
        std::erase(calls, std::string("typingBegan"));
        return calls;
    }
    QQuickItem* field() {
        auto* composer = item("composerField");
        composer->forceActiveFocus();
        return composer;
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(window, key, modifiers); }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
    }
    void openCard(const std::string& id) {
        model.confirm.set(UIConfirm{.id = id, .question = "Delete “Old notes”?", .reason = "It cannot be undone."});
        QCoreApplication::processEvents();
    }
    void focusOn(const char* name) {
        auto* button = item(name);
        button->forceActiveFocus();
        ASSERT_TRUE(button->hasActiveFocus()) << name;
    }

    // Finished requests, each with a short reply: a conversation taller than the window.
    [[nodiscard]] static std::vector<UITask> finishedTasks(int count) {
        std::vector<UITask> tasks;
        for (int i = 0; i < count; ++i)
            tasks.push_back({.id = "T" + std::to_string(i),
                             .text = "request " + std::to_string(i),
                             .state = UITaskState::done,
                             .reply = "A reply of a few words.",
                             .timings = {.totalMS = 1200, .modelMS = 800, .toviMS = 400, .modelCalls = 1}});
        return tasks;
    }

    [[nodiscard]] ToviPlatform::Date wallNow() const { return ToviPlatform::Date{startDate + scheduler->now()}; }

    std::unique_ptr<MainView> view;
    QQuickWindow* window = nullptr;
    // What showing and activating the window called.
    std::vector<std::string> shownCalls;
};

}  // namespace ToviUI
