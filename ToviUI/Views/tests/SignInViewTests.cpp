// The sign-in screen drawn offscreen at the window's default size: the wait
// on a page with its link to copy and Cancel, the browser's failure told,
// everything inside the window, and Quit reachable on every screen.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Views/tests/MainViewFixture.h"
#include "ToviUI/Views/tests/PictureGolden.h"

namespace ToviUI {
namespace {

// Drives a real window through the model: a test sets sign-in state, lets Qt process events, then
// clicks or presses keys and reads the items back by name. The handlers put in the model only
// append a word to a shared list, so no sign-in or quit takes place. take() hands that list over
// and empties it, so each comparison covers just what was recorded since the take before it.
const std::string link =
    "http://127.0.0.1:8642/oauth2/authorize?response_type=code&client_id=ToviDemo&redirect_uri=http%3A%2F%2F127.0.0.1%"
    "3A40123%2Fauth%2Fcallback&state=Yq3kR0sZ&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_"
    "challenge_method=S256";

class SignInViewTest : public MainViewTest {
protected:
    // The recording handlers go in before the sign-in screen is asked for. The closing take()
    // drops whatever showing it recorded, so each test starts from an empty list.
    void SetUp() override {
        MainViewTest::SetUp();
        model.cancelSignIn.set([this] { calls.push_back("cancelSignIn"); });
        model.signIn.set([this](bool google) { calls.push_back(google ? "signIn google" : "signIn email"); });
        // The actions are one value: it is read, given a new quit and set back whole, which keeps
        // its other members as the fixture left them.
        auto actions = model.actions.get();
        actions.quit = [this] { calls.push_back("quit"); };
        model.actions.set(actions);
        model.signInRequired.set(true);
        QCoreApplication::processEvents();
        (void)take();
    }
    // With no argument the page has no browser problem, which stands for a browser that opened. A
    // string, even an empty one, makes it a failure.
    void waitOnPage(std::optional<std::string> problem = std::nullopt) {
        model.signInBusy.set(true);
        model.signInPage.set(UISignInPage{.address = link, .browserProblem = std::move(problem)});
        QCoreApplication::processEvents();
    }
    // The press goes to the window at the item's centre, not to the item, so something lying on
    // top would take it and the test would notice. A failed ASSERT leaves only this helper; the
    // calling test carries on.
    void click(QQuickItem* at) {
        ASSERT_NE(at, nullptr);
        ASSERT_TRUE(at->isVisible());
        const QPointF centre = at->mapToScene(QPointF(at->width() / 2, at->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }
    QString text(const char* name) { return item(name)->property("text").toString(); }
};

TEST_F(SignInViewTest, TheWaitOnAPageShowsItsLinkToCopyAndCancel) {
    waitOnPage();
    EXPECT_EQ(text("browserLine"), "Finish signing in in your browser.");
    EXPECT_FALSE(item("browserReason")->isVisible());
    EXPECT_EQ(text("signInLink").toStdString(), link);
    EXPECT_FALSE(item("signInGoogle")->isVisible());
    EXPECT_FALSE(item("signInEmail")->isVisible());

    // Emptied first, so a link left from an earlier copy can't pass for this one.
    QGuiApplication::clipboard()->clear();
    click(item("copySignInLink"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);
    EXPECT_EQ(text("copySignInLink"), "Copied");

    click(item("cancelSignIn"));
    EXPECT_EQ(take(), (std::vector<std::string>{"cancelSignIn"}));
    // The cancel handler only records and leaves the model alone, so the wait is still showing and
    // Escape can be tried on the same state.
    key(Qt::Key_Escape);
    EXPECT_EQ(take(), (std::vector<std::string>{"cancelSignIn"}));
    // Busy: Return starts nothing.
    key(Qt::Key_Return);
    EXPECT_TRUE(take().empty());

    // The attempt ended: the two ways in again, and Escape does nothing.
    model.signInPage.set(std::nullopt);
    model.signInBusy.set(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(item("cancelSignIn")->isVisible());
    EXPECT_TRUE(item("signInGoogle")->isVisible());
    key(Qt::Key_Escape);
    EXPECT_TRUE(take().empty());
}

TEST_F(SignInViewTest, ABrowserThatDidNotOpenIsToldWithItsReason) {
    waitOnPage("Error: cannot open display: :99");
    EXPECT_EQ(text("browserLine"), "Your browser didn’t open.");
    ASSERT_TRUE(item("browserReason")->isVisible());
    EXPECT_EQ(text("browserReason"), "Error: cannot open display: :99");
    EXPECT_EQ(text("signInLink").toStdString(), link);
    EXPECT_TRUE(item("cancelSignIn")->isVisible());
    // A new link has not been copied.
    click(item("copySignInLink"));
    EXPECT_EQ(text("copySignInLink"), "Copied");
    // One added letter makes it a different address, which must bring the label back from
    // "Copied".
    model.signInPage.set(UISignInPage{.address = link + "x"});
    QCoreApplication::processEvents();
    EXPECT_EQ(text("copySignInLink"), "Copy Link");
}

// At the default size every state of the screen lies inside the window,
// below the menu bar, with its longest reason, a message and the privacy link.
TEST_F(SignInViewTest, EveryStateFitsTheDefaultWindow) {
    // The fit checks below hold for this size only, so another default stops the test here.
    ASSERT_EQ(window->size(), QSize(1040, 700));
    view->setPrivacyPage("https://lanternfly.example/privacy", [](const std::string&) {});
    // 400 letters with no space give no word boundary to wrap at.
    const std::string longReason(400, 'w');
    // The order matters, as nothing is reset between states: the account message set first stays
    // up for both waits, so the last state holds message, link and long reason together.
    const std::vector<std::function<void()>> states = {
        [&] {
            model.accountMessage.set("Use your approved, verified email. Ask your administrator if you need access.");
        },
        [&] { waitOnPage(); },
        [&] { waitOnPage(longReason); },
    };
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        states[i]();
        // Processing events delivers the model's changes, and grabbing the window renders a frame,
        // which settles the layout before anything is measured.
        QCoreApplication::processEvents();
        (void)window->grabWindow();
        auto* screen = item("signInView");
        ASSERT_NE(screen, nullptr);
        const QRectF area = sceneBox(screen);
        EXPECT_GE(area.top(), 30) << "under the menu bar";
        EXPECT_LE(area.bottom(), window->height());
        // A std::function, because the lambda calls itself by name. A hidden item ends the walk
        // for its whole subtree.
        std::function<void(QQuickItem*)> inside = [&](QQuickItem* at) {
            if (!at->isVisible()) return;
            const QRectF box = sceneBox(at);
            // Rectangles are not measured themselves, but their children still are. Items without
            // area are skipped because QRectF::contains is false for an empty box.
            if (at->width() > 0 && at->height() > 0 && at != screen && !at->inherits("QQuickRectangle")) {
                // Half a pixel is allowed for rounding: a box ending 0.4 below the area passes,
                // one ending 0.6 below fails.
                EXPECT_TRUE(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
                    << at->metaObject()->className() << " " << at->property("text").toString().toStdString() << " at "
                    << box.top() << "–" << box.bottom();
            }
            for (auto* child : at->childItems()) inside(child);
        };
        inside(screen);
        // It fits without scrolling.
        auto* scroll = item("signInScroll");
        EXPECT_EQ(scroll->property("contentHeight").toDouble(), scroll->height());
    }
    // In the smallest window the longest state scrolls, all of it within reach.
    window->resize(window->minimumSize());
    QCoreApplication::processEvents();
    (void)window->grabWindow();
    auto* scroll = item("signInScroll");
    // Boxes are mapped to the content item, which moves with the scrolling, so the result doesn't
    // depend on the scroll position.
    auto* content = qvariant_cast<QQuickItem*>(scroll->property("contentItem"));
    ASSERT_NE(content, nullptr);
    const double height = scroll->property("contentHeight").toDouble();
    EXPECT_GT(height, scroll->height());
    // Only top and bottom are checked here, against the full content height and not the visible
    // part. Rectangles count too.
    std::function<void(QQuickItem*)> reachable = [&](QQuickItem* at) {
        if (!at->isVisible()) return;
        const QRectF box = at->mapRectToItem(content, QRectF(0, 0, at->width(), at->height()));
        if (at->width() > 0 && at->height() > 0) {
            EXPECT_GE(box.top(), -0.5) << at->property("text").toString().toStdString();
            EXPECT_LE(box.bottom(), height + 0.5) << at->property("text").toString().toStdString();
        }
        for (auto* child : at->childItems()) reachable(child);
    };
    for (auto* child : content->childItems()) reachable(child);
}

TEST_F(SignInViewTest, QuitWorksOnEveryScreen) {
    // The screens run in this order on one window, each starting from the state the last one left.
    // The first run therefore has to undo the wait, and the conversation only needs
    // onboardingDone.
    const struct {
        const char* name;
        std::function<void()> show;
    } screens[] = {
        {"signing in", [] {}},
        {"waiting on the browser", [&] { waitOnPage("no display"); }},
        {"the first run",
         [&] {
             model.signInBusy.set(false);
             model.signInPage.set(std::nullopt);
             model.signInRequired.set(false);
             model.onboardingDone.set(false);
         }},
        {"the conversation", [&] { model.onboardingDone.set(true); }},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        screen.show();
        QCoreApplication::processEvents();
        (void)take();  // what showing the screen asked for
        key(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(take(), (std::vector<std::string>{"quit"}));
    }
}

// The app menu's Quit item, clicked, on the sign-in screen.
TEST_F(SignInViewTest, TheMenusQuitQuitsFromTheSignInScreen) {
    // Matches by inherited class, since items made in QML can have a generated class name of their
    // own. Gives the first visible match, or null.
    const auto find = [this](const char* kind, const QString& label) -> QQuickItem* {
        for (auto* at : window->findChildren<QQuickItem*>())
            if (at->inherits(kind) && at->isVisible() && at->property("text").toString() == label) return at;
        return nullptr;
    };
    const QString name = QString::fromUtf8(ToviPlatform::AssistantName::display.data(),
                                           static_cast<qsizetype>(ToviPlatform::AssistantName::display.size()));
    click(find("QQuickMenuBarItem", name));
    QQuickItem* quit = nullptr;
    // The opened menu's items may not be there at once, so up to ten rounds of events are allowed.
    // If none turns up, quit stays null and click reports it.
    for (int tries = 0; tries < 10 && !quit; ++tries) {
        QCoreApplication::processEvents();
        quit = find("QQuickMenuItem", "Quit " + name);
    }
    click(quit);
    EXPECT_EQ(take(), (std::vector<std::string>{"quit"}));
}

}  // namespace
}  // namespace ToviUI
