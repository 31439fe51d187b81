// The app's own windows as Qt knows them, under the contract every
// AppWindows back-end keeps, on Qt's offscreen platform: panels and their
// roles, ordering out and back, the changes told.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>

#include <memory>
#include <vector>

#include "ToviApp/Entry/QtAppWindows.h"
#include "ToviPlatform/Desktop/tests/AppWindowsContract.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviUI/Views/OverlayPanel.h"

namespace ToviApp {
namespace {

using ToviPlatform::AppWindow;

// Lets the shared AppWindows contract run against real QWindows: addWindow turns the contract's
// description into a window, and appWindows gives the back-end that should list it.
class QtAppWindowsHarness : public ToviPlatform::Contract::AppWindowsHarness {
public:
    QtAppWindowsHarness() : windows_(std::make_shared<QtAppWindows>()) {}
    ~QtAppWindowsHarness() override {
        // The windows go while the back-end is still there, and the loop then runs so that events
        // left by their closing do not reach the next test.
        made_.clear();
        QCoreApplication::processEvents();
    }
    std::shared_ptr<ToviPlatform::AppWindows> appWindows() override { return windows_; }
    std::optional<std::uint32_t> addWindow(const AppWindow& like) override {
        auto window = std::make_unique<QWindow>();
        // The description becomes window flags: a panel above the normal level that ignores the
        // mouse, for instance, gets Tool, FramelessWindowHint, WindowStaysOnTopHint and
        // WindowTransparentForInput.
        Qt::WindowFlags flags = like.isPanel ? Qt::Tool | Qt::FramelessWindowHint : Qt::Window;
        if (like.level > ToviPlatform::normalWindowLevel) flags |= Qt::WindowStaysOnTopHint;
        if (like.ignoresMouseEvents) flags |= Qt::WindowTransparentForInput;
        window->setFlags(flags);
        if (like.role != ToviPlatform::AppWindowRole::other)
            window->setProperty(ToviUI::windowRoleProperty, QString::fromStdString(std::string(rawValue(like.role))));
        window->setGeometry(static_cast<int>(like.frame.minX()), static_cast<int>(like.frame.minY()),
                            static_cast<int>(like.frame.width()), static_cast<int>(like.frame.height()));
        window->show();
        QCoreApplication::processEvents();
        // Read before the move below, which leaves the local pointer null. The contract knows the
        // window by this number from here on.
        const auto number = static_cast<std::uint32_t>(window->winId());
        made_.push_back(std::move(window));
        return number;
    }

private:
    std::shared_ptr<QtAppWindows> windows_;
    std::vector<std::unique_ptr<QWindow>> made_;
};

using ToviPlatform::Contract::AppWindowsContract;
// The parameter is a factory, not a harness, so windows are made when a test calls it and not
// while the suite is being registered.
INSTANTIATE_TEST_SUITE_P(Qt, AppWindowsContract,
                         ::testing::Values([] { return std::make_unique<QtAppWindowsHarness>(); }));

// What only the window system knows: a floating panel is handed over as it
// is shown (the display marks it there), a summoned bar says so, and the
// panels that let clicks through are told apart.
TEST(QtAppWindows, HandsOverEachFloatingPanelAsItIsShown) {
    std::vector<QWindow*> marked;
    QtAppWindows windows({.onOverlayShown = [&](QWindow& window) { marked.push_back(&window); }});
    QWindow main;
    main.setGeometry(10, 10, 300, 200);
    main.show();
    QWindow marker;
    // Both panels have the tool, frameless and on-top flags; this one also lets input through,
    // which the listing must report as ignoresMouseEvents. The main window has none of these flags
    // and so must stay out of the marked list.
    marker.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    marker.setGeometry(50, 50, 40, 40);
    marker.show();
    QWindow bar;
    bar.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    bar.setProperty(ToviUI::windowRoleProperty, QStringLiteral("bar"));
    bar.setProperty(ToviUI::summonedProperty, true);
    bar.setGeometry(100, 400, 440, 56);
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(marked, (std::vector<QWindow*>{&marker, &bar})) << "the floating panels only, each as it shows";
    // Hiding must not count and showing again must: two marks from the first shows and one from
    // this show make three.
    bar.hide();
    bar.show();
    EXPECT_EQ(marked.size(), 3u) << "again at each show: the window system forgets the marks as it unmaps";
    const auto listed = windows.windows();
    // Finds a window's row by its number, or nothing when it is not listed; the assertion below
    // must therefore come before the rows are dereferenced.
    const auto of = [&](const QWindow& window) {
        for (const auto& w : listed)
            if (w.number == static_cast<std::uint32_t>(window.winId())) return std::optional<AppWindow>(w);
        return std::optional<AppWindow>();
    };
    ASSERT_TRUE(of(main) && of(marker) && of(bar));
    EXPECT_TRUE(of(marker)->ignoresMouseEvents);
    EXPECT_FALSE(of(bar)->ignoresMouseEvents);
    EXPECT_TRUE(of(bar)->summoned);
    EXPECT_FALSE(of(main)->summoned);
    EXPECT_EQ(of(bar)->role, ToviPlatform::AppWindowRole::bar);
}

}  // namespace
}  // namespace ToviApp
