// The main window at 860 × 700, the size it opens at beside the viewer, by
// its pixels: what the banners leave of the page when the settings open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>
#include <string>

#include "ToviUI/Views/tests/MainViewFixture.h"

namespace ToviUI {
namespace {

class WindowLayout : public MainViewTest {
protected:
    // The composer's text cursor stands still: a blink between two grabs
    // (a loaded machine takes its time over them) is not the page moving.
    void SetUp() override {
        MainViewTest::SetUp();
        flashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    void TearDown() override {
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
        MainViewTest::TearDown();
    }
    QImage drawn() {
        QCoreApplication::processEvents();
        (void)window->grabWindow();  // a grab polishes the layouts
        QCoreApplication::processEvents();
        return window->grabWindow();
    }

private:
    int flashTime_ = 0;
};

// The settings open in a window of their own, so the main window keeps
// the conversation, and the reply that the conversation shows in its task
// gets no banner over the page's header there: not one pixel moves.
TEST_F(WindowLayout, OpeningTheSettingsAfterATaskLeavesTheConversationAsItWas) {
    window->resize(860, 700);
    model.tasks.set({task("T1", UITaskState::done, "The report is open.")});
    (void)model.showMessage("The report is open.", UIMessageKind::reply);
    const QImage before = drawn();
    ASSERT_FALSE(item("messageBanner")->isVisible()) << "the conversation shows the reply in its task";
    for (const auto pane : {SettingsPane::model, SettingsPane::safety}) {
        router.go(ToviDestination::settings(pane));
        const QImage after = drawn();
        EXPECT_FALSE(item("messageBanner")->isVisible());
        ASSERT_EQ(after.size(), before.size());
        int moved = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) moved += after.pixel(x, y) != before.pixel(x, y);
        EXPECT_EQ(moved, 0) << "pixels changed with " << rawValue(pane) << " open";
    }
    router.go(ToviDestination::activity());
    EXPECT_TRUE(item("messageBanner")->isVisible()) << "another page shows it";
}

}  // namespace
}  // namespace ToviUI
