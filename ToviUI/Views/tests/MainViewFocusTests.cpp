// The main window's keyboard: where it goes when the control holding it
// goes away, what Tab reaches, and the Latest button's way back to the
// newest work, on the window's animations stepped by the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/tests/MainViewFixture.h"
#include "ToviUI/Views/tests/NamedItem.h"
#include "ToviUI/Views/tests/SteppedAnimations.h"

namespace ToviUI {
namespace {

class MainViewKeyboard : public MainViewTest {
protected:
    void SetUp() override {
        time = std::make_unique<Testing::SteppedAnimations>();
        MainViewTest::SetUp();
    }
    void TearDown() override {
        MainViewTest::TearDown();
        time.reset();
    }
    void laidOut() {
        QCoreApplication::processEvents();
        (void)window->grabWindow();  // a grab polishes the layouts
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* at) {
        ASSERT_TRUE(at && at->isVisible());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    }
    // The first shown item of that name.
    QQuickItem* shown(const char* name) {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
            if (at->objectName() == QLatin1String(name) && at->isVisible()) return at;
            for (auto* child : at->childItems())
                if (auto* found = find(child)) return found;
            return nullptr;
        };
        return find(window->contentItem());
    }
    // The person leaves the list `fromEnd` points above its end.
    void scrollTo(double fromEnd) {
        auto* list = item("taskList");
        const double end = list->property("contentHeight").toDouble() - list->height();
        const double top = std::max(0.0, end - fromEnd);
        view->taskViews().scrolled(top, list->height(), list->property("contentHeight").toDouble());
        list->setProperty("contentY", list->property("originY").toDouble() + top);
        laidOut();
    }
    [[nodiscard]] bool atEnd() { return item("taskList")->property("atYEnd").toBool(); }
    [[nodiscard]] QString typed() { return item("composerField")->property("text").toString(); }

    std::unique_ptr<Testing::SteppedAnimations> time;
};

// Latest shows while the list is away from its end by more than the 40
// points that still count as the end, and only with tasks; pressed, the
// list glides to the end (not a jump) and the button goes at once.
TEST_F(MainViewKeyboard, TheLatestButtonShowsAwayFromTheEndAndGlidesThere) {
    window->resize(860, 700);
    EXPECT_FALSE(item("latestButton")->isVisible()) << "no tasks";
    model.tasks.set(finishedTasks(12));
    laidOut();
    ASSERT_TRUE(atEnd());
    scrollTo(30);
    ASSERT_FALSE(atEnd());
    EXPECT_FALSE(item("latestButton")->isVisible()) << "30 points from the end is still at the end";
    scrollTo(1e6);
    auto* list = item("taskList");
    const double from = list->property("contentY").toDouble();
    ASSERT_TRUE(item("latestButton")->isVisible());
    click(item("latestButton"));
    EXPECT_FALSE(item("latestButton")->isVisible()) << "gone as the glide starts";
    time->run(ThemeBridge::shared().spring() / 4);
    const double early = list->property("contentY").toDouble();
    EXPECT_GT(early, from + 1) << "on its way";
    EXPECT_FALSE(atEnd()) << "a glide, not a jump";
    time->run(ThemeBridge::shared().spring());
    laidOut();
    EXPECT_TRUE(atEnd());
    EXPECT_TRUE(view->taskViews().atBottom());
    EXPECT_FALSE(item("latestButton")->isVisible());
    model.tasks.set({});
    laidOut();
    EXPECT_FALSE(view->taskViews().showsLatest());
}

// Pressed or not, a control that goes away with the keyboard on it gives
// the keyboard back to the composer: the next words typed are a request.
TEST_F(MainViewKeyboard, AControlThatGoesAwayGivesTheKeyboardBackToTheComposer) {
    model.modelSettings.set({.provider = UIProvider::selfHosted, .baseURL = "http://127.0.0.1:9/v1"});
    model.actions.modify([this](AppActions& table) {
        table.refreshModelServer = [this] { model.modelServer.set(UIModelServer::checking()); };
    });
    const struct Way {
        const char* what;
        std::function<void()> setUp;
        const char* control;
        std::function<void(QQuickItem*)> press;
    } ways[] = {
        {"Latest clicked", [&] { scrollTo(1e6); }, "latestButton", [&](QQuickItem* at) { click(at); }},
        {"Latest pressed from the keyboard", [&] { scrollTo(1e6); }, "latestButton",
         [&](QQuickItem* at) {
             at->forceActiveFocus(Qt::TabFocusReason);
             key(Qt::Key_Space);
         }},
        {"Check again clicked", [&] { model.modelServer.set(UIModelServer::down(false)); }, "dockServerControl",
         [&](QQuickItem* at) { click(at); }},
        {"a read-aloud button hidden as a task starts", [] {}, "readAloudButton",
         [&](QQuickItem* at) {
             at->forceActiveFocus(Qt::TabFocusReason);
             model.isRunning.set(true);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        model.isRunning.set(false);
        model.modelServer.set(UIModelServer::notApplicable());
        model.tasks.set(finishedTasks(12));
        laidOut();
        way.setUp();
        laidOut();
        auto* control = shown(way.control);
        ASSERT_NE(control, nullptr) << way.control;
        way.press(control);
        time->run(ThemeBridge::shared().spring() * 2);
        laidOut();
        EXPECT_TRUE(item("composerField")->hasActiveFocus());
        type("next");
        EXPECT_EQ(typed(), QStringLiteral("next"));
        item("composerField")->setProperty("text", QString());
        take();
    }
}

// Tab reaches every page and settings row of the sidebar and the
// microphone, each marked while the keyboard is on it; Space picks a row
// and steps the listening mode.
TEST_F(MainViewKeyboard, TabReachesTheSidebarAndTheMicrophone) {
    field();
    std::vector<QString> reached;
    QQuickItem* mic = nullptr;
    QQuickItem* activity = nullptr;
    for (int press = 0; press < 40; ++press) {
        key(Qt::Key_Tab);
        auto* at = window->activeFocusItem();
        ASSERT_NE(at, nullptr);
        if (at == item("composerField")) break;
        const QString name = at->objectName();
        if (name == QLatin1String("sidebarPage") || name == QLatin1String("sidebarPane")) {
            reached.push_back(at->property("text").toString());
            if (reached.back() == QLatin1String("Activity")) activity = at;
        }
        if (name == QLatin1String("micButton")) mic = at;
        if (name.startsWith(QLatin1String("sidebar")) || at == mic) {
            auto* ring = Testing::named(at, QStringLiteral("focusRing"));
            EXPECT_TRUE(ring && ring->isVisible()) << name.toStdString() << " shows no mark";
        }
    }
    EXPECT_EQ(reached, (std::vector<QString>{"Lanternfly", "Activity", "Memory", "Workflows", "Model", "Voice",
                                             "Shortcuts", "Safety", "Privacy", "Advanced", "Permissions"}));
    ASSERT_NE(mic, nullptr) << "the microphone is never reached";
    mic->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_EQ(take(), (std::vector<std::string>{"setListenMode continuous"}));
    ASSERT_NE(activity, nullptr);
    activity->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_EQ(router.destination.get(), ToviDestination::activity());
}

}  // namespace
}  // namespace ToviUI
