// The modal alert, drawn offscreen: its texts, and each way the person
// dismisses it.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QPalette>
#include <QMetaObject>
#include <QQuickItem>
#include <QTest>
#include <functional>
#include <string>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ToviUI/Views/AlertWindow.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/tests/NamedItem.h"

namespace ToviUI {
namespace {

using Testing::named;

// The curly apostrophe is outside ASCII, so comparing this text also checks that it passes through
// UTF-8 unharmed.
const std::string message = "Couldn’t remove your Lanternfly session from Keychain.";
const std::string info = "Remove the Lanternfly sign-in item in Keychain Access before reopening.";

// One alert, loaded and shown with the keyboard.
struct ShownAlert {
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed load is only
    // recorded here and the tests must check for a null window themselves.
    ShownAlert() {
        EXPECT_TRUE(alert.load()) << "the alert's QML did not load";
        window = alert.window();
    }
    // Tells whether the window really became active, which the key clicks and focus checks depend
    // on. The last processEvents lets events still queued by the activation run before a test
    // looks.
    [[nodiscard]] bool showActive() {
        if (!window) return false;
        alert.show();
        window->requestActivate();
        const bool active = QTest::qWaitForWindowActive(window);
        QCoreApplication::processEvents();
        return active;
    }
    [[nodiscard]] QQuickItem* item(const QString& name) const { return named(window->contentItem(), name); }
    // A missing item gives a marker text, so the comparison fails with a readable message instead
    // of a null dereference.
    [[nodiscard]] QString text(const QString& name) const {
        auto* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }

    AlertWindow alert{message, info};
    QQuickWindow* window = nullptr;
};

TEST(AlertWindow, ShowsItsMessageAndInformativeTextAsTheyStand) {
    ShownAlert shown;
    ASSERT_TRUE(shown.showActive());
    EXPECT_EQ(shown.window->title(), QStringLiteral("Lanternfly"));
    EXPECT_EQ(shown.window->modality(), Qt::ApplicationModal);
    EXPECT_EQ(shown.text("alertMessage").toStdString(), message);
    EXPECT_EQ(shown.text("alertInfo").toStdString(), info);
    EXPECT_EQ(shown.text("alertOK"), QStringLiteral("OK"));
    auto* ok = shown.item(QStringLiteral("alertOK"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->hasActiveFocus()) << "the keyboard starts on OK";
    EXPECT_FALSE(shown.alert.isDismissed());
}

TEST(AlertWindow, EachWayOfDismissingItHidesItAndTellsOnce) {
    const std::vector<std::pair<const char*, std::function<void(ShownAlert&)>>> ways = {
        {"Return", [](ShownAlert& a) { QTest::keyClick(a.window, Qt::Key_Return); }},
        {"Enter", [](ShownAlert& a) { QTest::keyClick(a.window, Qt::Key_Enter); }},
        {"Escape", [](ShownAlert& a) { QTest::keyClick(a.window, Qt::Key_Escape); }},
        {"a click on OK",
         [](ShownAlert& a) {
             auto* ok = a.item(QStringLiteral("alertOK"));
             // ASSERT leaves only this lambda, not the test; the isDismissed check in the loop
             // then fails as well.
             ASSERT_TRUE(ok);
             // mouseClick takes window coordinates, so the button's middle is mapped from its own:
             // for a button of 80 by 30, the point (40, 15) is mapped.
             const QPointF centre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
             QTest::mouseClick(a.window, Qt::LeftButton, {}, centre.toPoint());
         }},
        {"closing the window", [](ShownAlert& a) { a.window->close(); }},
    };
    for (const auto& [way, dismiss] : ways) {
        // A fresh alert for each way, since one already dismissed would let the next way pass
        // without doing anything.
        ShownAlert shown;
        ASSERT_TRUE(shown.showActive()) << way;
        int told = 0;
        QObject::connect(&shown.alert, &AlertWindow::dismissedChanged, [&told] { ++told; });
        dismiss(shown);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown.alert.isDismissed()) << way;
        EXPECT_FALSE(shown.window->isVisible()) << way;
        // A second dismissal must stay silent: the count remains 1, where an alert that signalled
        // again would give 2.
        shown.alert.dismiss();
        EXPECT_EQ(told, 1) << way;
    }
}

TEST(AlertWindow, ExecReturnsOnceReturnDismissesIt) {
    ShownAlert shown;
    ASSERT_TRUE(shown.window);
    bool pressed = false;
    // Queued, the press arrives inside exec's own loop; should it not
    // dismiss the alert, the alert is dismissed so the test ends.
    QMetaObject::invokeMethod(
        &shown.alert,
        [&] {
            // Only waits, without calling show: exec has to bring the window up itself for this to
            // succeed. The captured locals outlive the call, because the test is still inside
            // exec.
            pressed = QTest::qWaitForWindowActive(shown.window);
            QTest::keyClick(shown.window, Qt::Key_Return);
            if (!shown.alert.isDismissed()) {
                // Cleared before the rescue, so that a pass means the Return key ended exec and
                // not the dismiss call below.
                pressed = false;
                shown.alert.dismiss();
            }
        },
        Qt::QueuedConnection);
    shown.alert.exec();
    EXPECT_TRUE(pressed) << "Return did not dismiss the shown alert";
    EXPECT_TRUE(shown.alert.isDismissed());
    shown.alert.exec();  // dismissed already: returns at once
}

// The first window of a process, the light look never changed: the stock
// controls draw with the theme's colours, not their own style's (in a
// process of its own, where no window has loaded before).
bool firstWindowTakesTheThemesPalette() {
    // Loaded but never shown, so the colours must already be right when loading ends.
    ShownAlert shown;
    if (!shown.window) return false;
    // The window's palette is itself an object, read here through its properties by name; the
    // three roles compared below must all match.
    auto* palette = qvariant_cast<QObject*>(shown.window->property("palette"));
    if (!palette) return false;
    const QPalette expected = ThemeBridge::shared().controlPalette();
    return palette->property("dark").value<QColor>() == expected.color(QPalette::Dark) &&
           palette->property("button").value<QColor>() == expected.color(QPalette::Button) &&
           palette->property("window").value<QColor>() == expected.color(QPalette::Window);
}

TEST(AlertWindow, TheFirstWindowDrawsTheStockControlsInTheThemesColours) {
    // In this style the child process starts the test program afresh and runs only this test, so
    // no window loaded by an earlier test can have set the colours already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the exit code: 0 for matching colours, 1 for a mismatch or a window
    // that did not load. _Exit skips destructors of static objects and exit handlers, so the
    // teardown cannot change that code.
    EXPECT_EXIT(std::_Exit(firstWindowTakesTheThemesPalette() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ToviUI
