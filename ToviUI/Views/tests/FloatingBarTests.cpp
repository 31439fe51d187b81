// The floating bar's window offscreen: when it shows (the main window not
// key, the agent's step-aside), its fades and their ends on the fixture's
// virtual time, where it goes, and what its buttons call.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <QPainter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTest>
#include <string>
#include <vector>

#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviUI/Overlay/tests/MemoryPreferences.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"
#include "ToviUI/Views/FloatingBar.h"
#include "ToviUI/Views/MainView.h"
#include "ToviUI/Views/PanelShape.h"
#include "ToviUI/Views/SymbolGlyphs.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/tests/PictureGolden.h"

namespace ToviUI {
namespace {

class FloatingBarWindow : public ViewFixture {
protected:
    FloatingBarWindow() { bar = std::make_unique<FloatingBar>(model, router, *scheduler, hooks()); }
    FloatingBarHooks hooks() {
        FloatingBarHooks hooks;
        hooks.mainWindowKey = [this] { return mainKey; };
        hooks.uptime = [this] { return scheduler->now(); };
        hooks.displays = [this] {
            return std::vector<Display>{
                {.id = 1,
                 .bounds = ToviPlatform::makeRect(0, 0, screen.width, screen.height),
                 .visibleFrame = ToviPlatform::makeRect(0, menuBar, screen.width, screen.height - menuBar),
                 .isMain = true}};
        };
        hooks.mirror = [this](const Rect&, bool shown) { mirrored.push_back(shown); };
        hooks.glimpseMirror = [this](const Rect&, bool shown) { glimpseMirrored.push_back(shown); };
        hooks.showMainWindow = [this] { calls.push_back("showMainWindow"); };
        hooks.preferences = preferences;
        hooks.frontApp = [this]() -> std::function<void()> {
            if (!otherAppInFront) return nullptr;
            return [this] { calls.push_back("activate the other app"); };
        };
        hooks.animated = false;
        return hooks;
    }
    // Time moved on, events handled and the layouts done (a grab polishes).
    void settle(double seconds = 0) {
        scheduler->advance(seconds);
        QCoreApplication::processEvents();
        if (onScreen()) (void)bar->panel()->grabWindow();
    }
    // A summon, then another window of the app takes the keyboard as Qt says it.
    void summonThenActivate(QQuickView& other) {
        bar->summon();
        settle();
        ASSERT_TRUE(QTest::qWaitForWindowActive(bar->panel()));
        other.show();
        other.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        settle();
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

    // A picture of the simulated screen: a window on a desktop.
    static std::string screenJpeg() {
        ToviPlatform::Picture picture(640, 400, ToviPlatform::Colour::rgb(40, 90, 160));
        picture.fill({60, 50, 420, 280}, ToviPlatform::Colour::rgb(245, 245, 240));
        picture.fill({60, 50, 420, 30}, ToviPlatform::Colour::rgb(200, 200, 205));
        picture.fill({520, 300, 90, 70}, ToviPlatform::Colour::rgb(230, 120, 40));
        return ToviPlatform::Jpeg::encode(picture, 0.9).value();
    }
    [[nodiscard]] bool glimpseOnScreen() const {
        auto* glimpse = bar->readingCard().glimpsePanel();
        return glimpse && glimpse->isVisible();
    }

    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(bar->panel(), *c);
    }

    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    bool otherAppInFront = true;
    Size screen{1440, 900};
    double menuBar = 25;
    bool mainKey = false;
    std::vector<bool> mirrored;
    std::vector<bool> glimpseMirrored;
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

// On the practice desktop a card never takes the keyboard from the app in front.
TEST_F(FloatingBarWindow, ACardLeavesTheKeyboardWhereItIs) {
    bar->start();
    runTask();
    model.confirm.set(UIConfirm{.id = "C", .question = "Pay?"});
    settle();
    ASSERT_TRUE(onScreen());
    EXPECT_FALSE(bar->cardHasKeys());
    EXPECT_TRUE(bar->panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    model.confirm.set(std::nullopt);
    settle();
    EXPECT_TRUE(take().empty());
}

// On this machine's desktop a panel cannot take the keys and leave the app
// in front active: a card takes the keyboard, a key answers it (Return on
// No answers nothing; on Yes, once the half second is past, it says yes, as
// Space does), and the app that was in front gets the keyboard back.
class FloatingBarOnThisDesktop : public FloatingBarWindow {
protected:
    FloatingBarOnThisDesktop() {
        auto here = hooks();
        here.cardsTakeKeys = true;
        bar = std::make_unique<FloatingBar>(model, router, *scheduler, here);
    }
};

TEST_F(FloatingBarOnThisDesktop, ACardTakesTheKeyboardAndGivesItBackOnceAnswered) {
    bar->start();
    runTask();
    model.confirm.set(UIConfirm{.id = "C", .question = "Pay?"});
    settle();
    ASSERT_TRUE(onScreen());
    EXPECT_TRUE(bar->cardHasKeys());
    EXPECT_FALSE(bar->panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    settle();
    auto* no = find("barNo");
    ASSERT_NE(no, nullptr);
    EXPECT_TRUE(no->hasActiveFocus()) << "No holds the keys first";
    QTest::keyClick(bar->panel(), Qt::Key_Return);
    QTest::keyClick(bar->panel(), Qt::Key_Tab);
    EXPECT_TRUE(find("barYes")->hasActiveFocus());
    QTest::keyClick(bar->panel(), Qt::Key_Return);
    EXPECT_TRUE(take().empty()) << "not within the half second";
    settle(0.5);
    QTest::keyClick(bar->panel(), Qt::Key_Return);
    QTest::keyClick(bar->panel(), Qt::Key_Space);
    EXPECT_EQ(take(), (std::vector<std::string>{"answerConfirm yes", "answerConfirm yes"}));
    model.confirm.set(std::nullopt);
    settle();
    EXPECT_FALSE(bar->cardHasKeys());
    EXPECT_TRUE(bar->panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(take(), std::vector<std::string>{"activate the other app"}) << "once";
    settle(1);
    EXPECT_TRUE(take().empty());
}

TEST_F(FloatingBarOnThisDesktop, EscapeSaysNoAndAKeyboardTheyTookElsewhereStaysThere) {
    bar->start();
    runTask();
    model.confirm.set(UIConfirm{.id = "C", .question = "Pay?"});
    settle();
    settle();
    QTest::keyClick(bar->panel(), Qt::Key_Escape);
    EXPECT_EQ(take(), std::vector<std::string>{"answerConfirm no"});
    // The person clicks another app before the card goes: it keeps the keys.
    QWindow other;
    other.show();
    other.requestActivate();
    QCoreApplication::processEvents();
    ASSERT_FALSE(bar->panel()->isActive());
    model.confirm.set(std::nullopt);
    settle();
    EXPECT_TRUE(take().empty()) << "the keyboard is not taken from where the person put it";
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

// Held down, the talk key brings the bar up; its status follows the
// microphone as it starts, listens and hears the person.
TEST_F(FloatingBarWindow, TheStatusFollowsTheMicrophoneWhileTheTalkKeyIsHeld) {
    bar->start();
    model.talkHeld.set(true);
    settle();
    ASSERT_TRUE(onScreen());
    auto* status = find("barStatus");
    ASSERT_NE(status, nullptr);
    const struct {
        UIListenerState listener;
        const char* shown;
    } steps[] = {{UIListenerState::starting("Starting the microphone…"), "Starting the microphone…"},
                 {UIListenerState::listening(), "Listening"},
                 {UIListenerState::hearing(), "Hearing you"},
                 {UIListenerState::unavailable("no input"), "Microphone unavailable"}};
    for (const auto& step : steps) {
        model.listener.set(step.listener);
        settle();
        EXPECT_EQ(status->property("text").toString().toStdString(), step.shown);
    }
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

TEST_F(FloatingBarWindow, AGlimpseShowsAboveTheBarForThreeSecondsAndLetsClicksThrough) {
    bar->start();
    runTask();
    settle();
    ASSERT_TRUE(model.showGlimpse(screenJpeg(), ""));
    settle();
    ASSERT_TRUE(glimpseOnScreen());
    auto& reading = bar->readingCard();
    EXPECT_TRUE(reading.glimpseShown());
    const auto flags = reading.glimpsePanel()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput)) << "clicks pass through";
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(reading.glimpseFadeMS(), 180);
    EXPECT_EQ(reading.glimpseAlpha(), 1);
    // Left edges aligned, 4 points above the bar.
    EXPECT_EQ(reading.glimpseFrame().minX(), bar->frame().minX());
    EXPECT_EQ(reading.glimpseFrame().maxY(), bar->frame().minY() - CardPlacement::gap);
    EXPECT_EQ(reading.glimpseLabel(), "Picture Lanternfly took: Camera") << "an empty caption says Camera";
    EXPECT_TRUE(reading.glimpsePanel()->rootObject()->findChild<QQuickItem*>("glimpsePicture")->isVisible());
    // Its size is the view's: the picture, the caption row and the margins.
    EXPECT_EQ(reading.glimpseFrame().width(), 132 + 12 + 16);
    // The main window in front keeps the glimpse (not the card).
    mainKey = true;
    bar->mainWindowChanged();
    settle(1);
    EXPECT_TRUE(glimpseOnScreen());
    // A step-aside hides it at once.
    model.barStepAside(scheduler->now());
    settle();
    EXPECT_FALSE(glimpseOnScreen());
    model.barActionEnded(scheduler->now());
    settle(0.62);
    EXPECT_TRUE(glimpseOnScreen());
    EXPECT_EQ(reading.glimpseFadeMS(), 0) << "back at once";
    // Three seconds after it came, the model lets it go: a fade, then out.
    settle(3 - 1.62);
    EXPECT_FALSE(model.glimpse.get());
    EXPECT_EQ(reading.glimpseAlpha(), 0);
    EXPECT_TRUE(glimpseOnScreen());
    EXPECT_FALSE(reading.glimpseShown()) << "fading out, no longer meant to show";
    settle(ReadingCardPanel::fadeOutSeconds);
    EXPECT_FALSE(glimpseOnScreen());
    EXPECT_FALSE(reading.hasGlimpse());
    // Shown, hidden for the step-aside, back, and out.
    glimpseMirrored.erase(std::unique(glimpseMirrored.begin(), glimpseMirrored.end()), glimpseMirrored.end());
    EXPECT_EQ(glimpseMirrored, (std::vector<bool>{true, false, true, false}));
}

TEST_F(FloatingBarWindow, AGlimpseWithoutAPictureShowsItsCaptionOnly) {
    bar->start();
    runTask();
    // What the model keeps when a capture's picture would not decode.
    model.glimpse.set(UIGlimpse{.id = "G", .caption = "The Save dialog"});
    settle();
    ASSERT_TRUE(glimpseOnScreen());
    auto& reading = bar->readingCard();
    EXPECT_FALSE(reading.glimpsePanel()->rootObject()->findChild<QQuickItem*>("glimpsePicture")->isVisible());
    EXPECT_EQ(reading.glimpseCaption(), "The Save dialog");
    EXPECT_EQ(reading.glimpseLabel(), "Picture Lanternfly took: The Save dialog");
    EXPECT_LT(reading.glimpseFrame().height(), 60);
}

// Every panel is cut to its box where the screen does not blend (a clear
// ground would draw black there).
TEST_F(FloatingBarWindow, EachPanelIsCutToItsBoxWithoutACompositor) {
    bar->start();
    const std::pair<QQuickWindow*, const char*> panels[] = {{bar->panel(), "barStrip"},
                                                            {bar->readingCard().panel(), "readingCardBox"},
                                                            {bar->readingCard().glimpsePanel(), "glimpseBox"}};
    for (const auto& [panel, box] : panels) {
        ASSERT_NE(panel, nullptr) << box;
        auto* shape = panel->findChild<PanelShape*>();
        ASSERT_NE(shape, nullptr) << box;
        ASSERT_NE(shape->shape(), nullptr) << box;
        EXPECT_EQ(shape->shape()->objectName().toStdString(), box);
    }
}

TEST_F(FloatingBarWindow, TheCardKeepsClearOfTheGlimpseAndTheBar) {
    // A low screen: the card cannot go above the bar's zone in the right
    // column and stands where nothing covers it.
    screen = {1440, 520};
    bar->start();
    runTask();
    (void)model.showMessage("The report is saved.\nIt has three pages now.", UIMessageKind::reply);
    ASSERT_TRUE(model.showGlimpse(screenJpeg(), "Camera"));
    settle();
    auto& reading = bar->readingCard();
    ASSERT_TRUE(reading.panel()->isVisible() && glimpseOnScreen());
    EXPECT_FALSE(ToviPlatform::intersection(reading.frame(), reading.glimpseFrame()).has_value());
    EXPECT_FALSE(ToviPlatform::intersection(reading.frame(), CardPlacement::barZone(bar->frame())).has_value());
}

TEST_F(FloatingBarWindow, TheStepsSymbolStandsBesideItsTitle) {
    bar->start();
    runTask();
    settle();
    EXPECT_EQ(bar->statusKind(), "step");
    EXPECT_EQ(bar->statusSymbol(), symbolGlyph("cursorarrow.click"));
    EXPECT_EQ(bar->statusSymbolName(), "cursorarrow.click") << "drawn as the app's icon";
    EXPECT_EQ(bar->statusTint(), "secondary");
}

TEST_F(FloatingBarWindow, SummonedItTakesTheKeyboardAndSendsWhatIsTyped) {
    bar->start();
    settle();
    EXPECT_FALSE(onScreen()) << "idle with nothing to say";
    bar->summon();
    settle();
    ASSERT_TRUE(onScreen());
    EXPECT_FALSE(bar->panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "it may take the keyboard now";
    EXPECT_EQ(bar->summonTick(), 1);
    EXPECT_EQ(bar->stripWidth(), BarLayout::wideWidth);
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar->panel()));
    settle();
    auto* field = find("barField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasActiveFocus()) << "the field has the keyboard after a summon";
    EXPECT_EQ(field->property("placeholderText").toString(), "Ask Lanternfly to do something");
    EXPECT_FALSE(find("barStatus")->isVisible());
    type("  open mail ");
    EXPECT_EQ(take().front(), "typingBegan");
    QTest::keyClick(bar->panel(), Qt::Key_Return);
    settle();
    auto sent = take();
    std::erase(sent, std::string("typingBegan"));
    EXPECT_EQ(sent, (std::vector<std::string>{"submit open mail", "activate the other app"}));
    EXPECT_FALSE(bar->summoned());
    EXPECT_TRUE(bar->panel()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(onScreen()) << "ordered out at once, and the rule keeps it away";
    // With a question open the answer goes to it, and Escape keeps the text
    // until the next summon clears it.
    model.question.set("Which folder?");
    otherAppInFront = false;
    bar->summon();
    settle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar->panel()));
    settle();
    EXPECT_EQ(bar->summonTick(), 2);
    EXPECT_EQ(field->property("placeholderText").toString(), "Which folder?");
    EXPECT_EQ(field->property("text").toString(), "");
    type("Reports");
    QTest::keyClick(bar->panel(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(take().empty()) << "no request, no typing notice while a question is open";
    EXPECT_FALSE(bar->summoned());
    EXPECT_EQ(field->property("text").toString(), "Reports");
    bar->summon();
    settle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar->panel()));
    settle();
    type("Reports");
    QTest::keyClick(bar->panel(), Qt::Key_Return);
    EXPECT_EQ(take(), std::vector<std::string>{"answerQuestion Reports"});
}

TEST_F(FloatingBarWindow, ABlankRequestAsksForNothingAndStillEndsTheSummon) {
    bar->start();
    bar->summon();
    settle();
    bar->submitField(" \n\t");
    EXPECT_EQ(take(), std::vector<std::string>{"activate the other app"});
    EXPECT_FALSE(bar->summoned());
    // The bar losing the keyboard ends a summon without giving it back.
    QQuickView other;
    summonThenActivate(other);
    EXPECT_FALSE(bar->summoned());
    EXPECT_TRUE(take().empty());
}

// Qt's word that the bar lost the keyboard passes, on X, through "no window
// of this app" while the focus moves; the summon ends only when the window
// system agrees that another window has it, so the person's typing stays.
TEST_F(FloatingBarWindow, ASummonOutlastsQtsPassingWordThatTheKeyboardLeft) {
    bool barHoldsKeys = true;
    auto told = hooks();
    told.holdsKeyboard = [&](const QWindow& panel) { return barHoldsKeys && &panel == bar->panel(); };
    bar = std::make_unique<FloatingBar>(model, router, *scheduler, told);
    bar->start();
    QQuickView other;
    summonThenActivate(other);
    EXPECT_TRUE(bar->summoned()) << "the window system says the bar still holds the keyboard";
    EXPECT_TRUE(onScreen());
    // Once it says another window has it, the summon ends and gives nothing back.
    bar->panel()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar->panel()));
    barHoldsKeys = false;
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    settle();
    EXPECT_FALSE(bar->summoned());
    EXPECT_TRUE(take().empty());
}

TEST_F(FloatingBarWindow, DraggedItStaysWhereThePersonLeftIt) {
    bar->start();
    runTask();
    settle();
    ASSERT_TRUE(onScreen());
    const Rect before = bar->frame();
    EXPECT_TRUE(preferences->values.empty()) << "placing the bar stores nothing";
    bar->dragStarted();
    bar->dragMoved(-300.4, -200);
    bar->dragMoved(-310, -205);
    bar->dragEnded();
    EXPECT_EQ(bar->frame().origin, (Point{before.minX() - 310, before.minY() - 205}));
    EXPECT_EQ(bar->panel()->geometry().topLeft(),
              QPoint(static_cast<int>(before.minX()) - 310, static_cast<int>(before.minY()) - 205));
    const auto stored = preferences->values.at("com.lanternfly.app/ToviBarAnchor");
    EXPECT_EQ(stored, BarPlacement::anchorValue(bar->frame()));
    // The next start puts it there again.
    bar->stop();
    bar->start();
    settle();
    EXPECT_EQ(bar->frame().origin, (Point{before.minX() - 310, before.minY() - 205}));
    // An anchor on no screen is left for the default place.
    preferences->values["com.lanternfly.app/ToviBarAnchor"] = ToviPlatform::PlistArray{9000.0, 300.0};
    bar->stop();
    bar->start();
    settle();
    EXPECT_EQ(bar->frame(), before);
}

TEST_F(FloatingBarWindow, TheCardGlidesAfterTheBarAndJumpsToANewSize) {
    bar->start();
    runTask();
    (void)model.showMessage("The report is saved.\nIt has three pages now.", UIMessageKind::reply);
    settle();
    auto& reading = bar->readingCard();
    ASSERT_TRUE(reading.panel()->isVisible());
    const QRect before = reading.panel()->geometry();
    // The bar dragged over the card's corner: the card makes way above it.
    bar->dragStarted();
    bar->dragMoved(400, -60);
    bar->dragEnded();
    const Rect to = reading.frame();
    ASSERT_NE(to.minY(), before.y());
    const QRect first = reading.panel()->geometry();
    EXPECT_NE(first.y(), static_cast<int>(to.minY())) << "on its way, not there yet";
    EXPECT_EQ(first.size(), before.size());
    settle(ReadingCardPanel::moveSeconds);
    EXPECT_EQ(reading.panel()->geometry().topLeft(), QPoint(static_cast<int>(to.minX()), static_cast<int>(to.minY())));
    // A longer reply makes a taller card: it is where it belongs at once.
    (void)model.showMessage("One.\nTwo.\nThree.\nFour.\nFive.\nSix.", UIMessageKind::reply);
    settle();
    (void)reading.panel()->grabWindow();  // its layout done, it tells its new size
    settle();
    EXPECT_GT(reading.frame().height(), to.height());
    EXPECT_EQ(reading.panel()->geometry().y(), static_cast<int>(reading.frame().minY()));
}

TEST_F(FloatingBarWindow, APressOnItsBackgroundDragsIt) {
    bar->start();
    runTask();
    settle();
    ASSERT_TRUE(onScreen());
    const Rect before = bar->frame();
    // On the status text, where no control takes the press.
    auto* status = find("barStatus");
    const QPoint at = status->mapToScene({2, 2}).toPoint();
    QTest::mousePress(bar->panel(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(bar->panel(), at + QPoint(-40, -30));
    QTest::mouseRelease(bar->panel(), Qt::LeftButton, Qt::NoModifier, at + QPoint(-40, -30));
    EXPECT_NE(bar->frame().origin, before.origin);
    EXPECT_TRUE(preferences->values.contains("com.lanternfly.app/ToviBarAnchor"));
}

TEST_F(FloatingBarWindow, ItsToolTipsArePlainText) {
    bar->start();
    runTask();
    model.standingRules.set({UIStandingRule{
        .id = "R", .trigger = "snap", .when = "When you snap", .request = "<img src=\"http://127.0.0.1:9/x.png\">"}});
    settle();
    QQmlExpression format(qmlContext(bar->panel()->rootObject()), bar->panel()->rootObject(),
                          "ToolTip.toolTip.contentItem.textFormat");
    EXPECT_EQ(format.evaluate().toInt(), Qt::PlainText) << format.error().toString().toStdString();
    EXPECT_TRUE(bar->rulesHelp().contains("<img")) << "the words as they were written";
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

// In every look, changed while the panels show.
TEST_F(FloatingBarWindow, LooksAsItsGoldenWithAStepAndWithAConfirmation) {
    const auto inEveryLook = [this](QQuickWindow* panel, const std::string& name) {
        for (const auto& look : goldenLooks) {
            ThemeBridge::shared().apply(look.appearance);
            settle();
            expectLooksAsGolden(*panel, name + look.suffix);
        }
        ThemeBridge::shared().apply({});
    };
    bar->start();
    runTask();
    model.standingRules.set(
        {UIStandingRule{.id = "R", .trigger = "snap", .when = "When you snap your fingers", .request = "open mail"}});
    settle();
    inEveryLook(bar->panel(), "bar-step");
    model.confirm.set(UIConfirm{.id = "C", .question = "Delete “Old notes”?"});
    settle();
    inEveryLook(bar->panel(), "bar-confirm");
    (void)model.showMessage("## Your week\n- **Monday**: the budget review with `Ana`\n- Tuesday: the new store opens",
                            UIMessageKind::reply);
    settle();
    ASSERT_TRUE(bar->readingCard().panel()->isVisible());
    inEveryLook(bar->readingCard().panel(), "reading-card");
}

// The whole screen as a person sees it: the main window with the bar, its
// reading card and a glimpse floating over it, each drawn at its frame.
TEST_F(FloatingBarWindow, LooksAsItsGoldenWithACardAndAGlimpseOverTheMainWindow) {
    screen = {1000, 700};
    menuBar = 0;
    model.signInRequired.set(false);
    model.onboardingDone.set(true);
    // 2027-01-01 13:05 UTC, moving with virtual time.
    constexpr double startDate = 1798808700;
    MainView main(model, router, scheduler, [this] { return ToviPlatform::Date{startDate + scheduler->now()}; });
    QQuickWindow* window = main.load();
    ASSERT_NE(window, nullptr);
    window->setGeometry(0, 0, 1000, 700);
    bar->start();
    runTask();
    model.tasks.modify([&](std::vector<UITask>& tasks) { tasks[0].started = ToviPlatform::Date{startDate - 42}; });
    (void)model.showMessage(
        "## Your week\n- **Monday**: the budget review with `Ana`\n- Tuesday: the new store opens\n"
        "```\nreport-week-2.pdf\n```\nNothing else needs you before Friday.",
        UIMessageKind::reply);
    ASSERT_TRUE(model.showGlimpse(screenJpeg(), "Camera"));
    settle();
    auto& reading = bar->readingCard();
    ASSERT_TRUE(reading.panel()->isVisible() && glimpseOnScreen());
    QImage whole = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(whole.size(), QSize(1000, 700));
    QPainter painter(&whole);
    const auto drawAt = [&painter](QQuickWindow* panel, const Rect& frame) {
        painter.drawImage(QPointF(frame.minX(), frame.minY()), panel->grabWindow());
    };
    drawAt(bar->panel(), bar->frame());
    drawAt(reading.panel(), reading.frame());
    drawAt(reading.glimpsePanel(), reading.glimpseFrame());
    painter.end();
    expectLooksAsGolden(whole, "bar-card-glimpse");
}

}  // namespace
}  // namespace ToviUI
