// The floating bar's window offscreen: when it shows (the main window not
// key, the agent's step-aside), its fades and their ends on the fixture's
// virtual time, where it goes, and what its buttons call.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/tests/ViewFixture.h"
#include "ToviUI/Views/FloatingBar.h"
#include "ToviUI/Views/tests/PictureGolden.h"

namespace ToviUI {
namespace {

class FloatingBarWindow : public ViewFixture {
protected:
    FloatingBarWindow() {
        FloatingBarHooks hooks;
        hooks.mainWindowKey = [this] { return mainKey; };
        hooks.uptime = [this] { return scheduler->now(); };
        hooks.displays = [] {
            return std::vector<Display>{{.id = 1,
                                         .bounds = ToviPlatform::makeRect(0, 0, 1440, 900),
                                         .visibleFrame = ToviPlatform::makeRect(0, 25, 1440, 875),
                                         .isMain = true}};
        };
        hooks.mirror = [this](const Rect&, bool shown) { mirrored.push_back(shown); };
        hooks.showMainWindow = [this] { calls.push_back("showMainWindow"); };
        hooks.animated = false;
        bar = std::make_unique<FloatingBar>(model, router, *scheduler, hooks);
    }
    // Time moved on, events handled and the layouts done (a grab polishes).
    void settle(double seconds = 0) {
        scheduler->advance(seconds);
        QCoreApplication::processEvents();
        if (onScreen()) (void)bar->panel()->grabWindow();
    }
    [[nodiscard]] bool onScreen() const { return bar->panel() && bar->panel()->isVisible(); }
    QQuickItem* find(const char* name) { return bar->panel()->rootObject()->findChild<QQuickItem*>(name); }
    void click(const char* name) {
        auto* target = find(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isVisible()) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(bar->panel(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void runTask() {
        model.isRunning.set(true);
        model.tasks.set({UITask{.id = "T",
                                .text = "tidy",
                                .state = UITaskState::running,
                                .steps = {{.id = "S", .symbol = "cursorarrow.click", .title = "Click Save"}}}});
    }

    bool mainKey = false;
    std::vector<bool> mirrored;
    std::unique_ptr<FloatingBar> bar;
};

TEST_F(FloatingBarWindow, ShowsWhileATaskRunsAndTheMainWindowIsNotKey) {
    mainKey = true;
    bar->start();
    runTask();
    settle();
    EXPECT_FALSE(onScreen()) << "the main window shows the work itself";
    mainKey = false;
    bar->mainWindowChanged();
    settle();
    ASSERT_TRUE(onScreen());
    const auto flags = bar->panel()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_EQ(bar->fadeMS(), 140);
    // Right of the middle, 60 points above the bottom of the visible frame.
    EXPECT_EQ(bar->frame().maxX(), 950);
    EXPECT_EQ(bar->frame().maxY(), 840);
    EXPECT_EQ(find("barStatus")->property("text").toString(), "Click Save");
    EXPECT_EQ(mirrored, std::vector<bool>{true});
    // The main window back in front: a fade, then the panel goes.
    mainKey = true;
    bar->mainWindowChanged();
    settle();
    EXPECT_EQ(bar->alpha(), 0);
    EXPECT_TRUE(onScreen());
    settle(FloatingBar::fadeOutSeconds);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(mirrored.back(), false);
}

TEST_F(FloatingBarWindow, StepsAsideAtOnceForTenSecondsAtMost) {
    bar->start();
    runTask();
    settle();
    ASSERT_TRUE(onScreen());
    model.barStepAside(scheduler->now());
    settle();
    EXPECT_FALSE(onScreen()) << "no fade while the agent acts";
    settle(9.99);
    EXPECT_FALSE(onScreen());
    settle(0.03);
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(bar->fadeMS(), 0) << "back without a fade";
    // An action that ends early brings it back 0.6 s later.
    model.barStepAside(scheduler->now());
    settle();
    model.barActionEnded(scheduler->now());
    settle(0.6);
    EXPECT_FALSE(onScreen());
    settle(0.02);
    EXPECT_TRUE(onScreen());
}

TEST_F(FloatingBarWindow, AConfirmationStaysWhileAsideAndYesWaitsHalfASecond) {
    bar->start();
    runTask();
    model.confirm.set(UIConfirm{.id = "C", .question = "Delete “Old notes”?"});
    settle();
    model.barStepAside(scheduler->now());
    settle();
    ASSERT_TRUE(onScreen());
    EXPECT_EQ(bar->stripWidth(), BarLayout::wideWidth);
    settle(0.3);
    click("barYes");
    EXPECT_TRUE(take().empty());
    settle(0.2);
    click("barYes");
    click("barNo");
    click("barStop");
    EXPECT_EQ(take(), (std::vector<std::string>{"answerConfirm yes", "answerConfirm no", "stop"}));
}

TEST_F(FloatingBarWindow, AMessageShowsWithItsDismissAndOpenShowsTheMainWindow) {
    bar->start();
    (void)model.showMessage("The report is saved.", UIMessageKind::reply);
    settle();
    ASSERT_TRUE(onScreen());
    EXPECT_TRUE(bar->showsMessage());
    click("barOpen");
    EXPECT_EQ(take(), std::vector<std::string>{"showMainWindow"});
    click("barDismiss");
    settle();
    EXPECT_FALSE(model.message.get());
    settle(FloatingBar::fadeOutSeconds);
    EXPECT_FALSE(onScreen());
}

TEST_F(FloatingBarWindow, TheOrbSaysTheMood) {
    bar->start();
    runTask();
    model.phase.set(UIPhase::acting);
    settle();
    auto* orb = find("barOrb");
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(bar->orb().value(), "Acting");
    EXPECT_EQ(bar->orb().motion(), "spin");
    model.question.set("Which folder?");
    settle();
    EXPECT_EQ(bar->orb().value(), "Waiting for you");
    EXPECT_EQ(bar->orb().motion(), "breathe");
    // The level counts only while the person is heard.
    model.micLevel.set(0.9F);
    EXPECT_EQ(bar->orb().ringScale(), ringScale(0));
    model.question.set(std::nullopt);
    model.talkHeld.set(true);
    EXPECT_EQ(bar->orb().value(), "Hearing you");
    EXPECT_EQ(bar->orb().ringScale(), ringScale(0.9F));
}

TEST_F(FloatingBarWindow, ALongReplyShowsOnTheReadingCardClearOfTheBar) {
    bar->start();
    (void)model.showMessage("The report is saved.\nIt has three pages now.", UIMessageKind::reply);
    settle();
    ASSERT_TRUE(model.card.get()) << "two lines make a card";
    auto& card = bar->readingCard();
    ASSERT_TRUE(card.panel() && card.panel()->isVisible());
    EXPECT_EQ(card.fadeMS(), 180);
    EXPECT_EQ(card.text(), "The report is saved.\nIt has three pages now.");
    const auto flags = card.panel()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(ToviPlatform::intersection(card.frame(), CardPlacement::barZone(bar->frame())).has_value());
    // The main window shows the card itself: a fade, then the panel goes.
    mainKey = true;
    bar->mainWindowChanged();
    settle();
    EXPECT_EQ(card.alpha(), 0);
    settle(ReadingCardPanel::fadeOutSeconds);
    EXPECT_FALSE(card.panel()->isVisible());
    mainKey = false;
    bar->mainWindowChanged();
    settle();
    EXPECT_TRUE(card.panel()->isVisible());
    // A step-aside hides it at once and brings it back at once.
    model.barStepAside(scheduler->now());
    settle();
    EXPECT_FALSE(card.panel()->isVisible());
    settle(10.02);
    EXPECT_TRUE(card.panel()->isVisible());
    EXPECT_EQ(card.fadeMS(), 0);
    QTest::mouseClick(card.panel(), Qt::LeftButton, Qt::NoModifier,
                      card.panel()->rootObject()->findChild<QQuickItem*>("closeReply")->mapToScene({5, 5}).toPoint());
    settle();
    EXPECT_FALSE(model.card.get());
    settle(ReadingCardPanel::fadeOutSeconds);
    EXPECT_FALSE(card.panel()->isVisible());
}

TEST_F(FloatingBarWindow, NothingShowsOnceStopped) {
    bar->start();
    runTask();
    settle();
    bar->stop();
    EXPECT_EQ(bar->panel(), nullptr);
    model.confirm.set(UIConfirm{.id = "C", .question = "Pay?"});
    settle(20);
    EXPECT_EQ(bar->panel(), nullptr);
}

TEST_F(FloatingBarWindow, LooksAsItsGoldenWithAStepAndWithAConfirmation) {
    bar->start();
    runTask();
    model.standingRules.set(
        {UIStandingRule{.id = "R", .trigger = "snap", .when = "When you snap your fingers", .request = "open mail"}});
    settle();
    expectLooksAsGolden(bar->panel()->grabWindow(), "bar-step");
    model.confirm.set(UIConfirm{.id = "C", .question = "Delete “Old notes”?"});
    settle();
    expectLooksAsGolden(bar->panel()->grabWindow(), "bar-confirm");
    (void)model.showMessage("## Your week\n- **Monday**: the budget review with `Ana`\n- Tuesday: the new store opens",
                            UIMessageKind::reply);
    settle();
    ASSERT_TRUE(bar->readingCard().panel()->isVisible());
    expectLooksAsGolden(bar->readingCard().panel()->grabWindow(), "reading-card");
}

}  // namespace
}  // namespace ToviUI
