// Bringing a target's window on top of its app's other windows before the
// pointer acts, and moving the keyboard focus to the app's window on top
// before keys go in, on the simulated desktop.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/SwitchWindow.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Point;
namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

// Notes with three windows front to back: "Top" (its main window), "Lower"
// (holding the keyboard: the focused window, though not on top) and
// "Target", whose Send button "Top" covers; a floating palette above all.
ToviSim::Scene stacked() {
    // The window numbers are fixed at 600 to 603 so that tests can name a window by id. Top, Lower
    // and Target stack in the order they are added; the palette comes last and is above them
    // through its layer.
    auto scene = ToviSim::Scene::standard();
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    auto& top = notes.addWindow(ToviSim::WindowSpec::make("Top", P::makeRect(100, 100, 500, 400), "top"));
    top.number = 600;
    auto& lower = notes.addWindow(ToviSim::WindowSpec::make("Lower", P::makeRect(700, 100, 400, 300), "lower"));
    lower.number = 601;
    // The keyboard is set apart from the stacking order, which is what makes the focused window
    // differ from the top one.
    lower.holdsKeyboard = true;
    auto& target = notes.addWindow(ToviSim::WindowSpec::make("Target", P::makeRect(150, 150, 500, 400), "target"));
    target.number = 602;
    // The button spans (200, 200) to (280, 230), wholly inside Top, which spans (100, 100) to
    // (600, 500).
    target.add(ToviSim::NodeSpec::button("Send").withKey("send").withFrame(P::makeRect(200, 200, 80, 30)));
    auto palette = ToviSim::WindowSpec::make("Palette", P::makeRect(1200, 100, 200, 200), "palette");
    palette.layer = 3;
    palette.subrole = "AXFloatingWindow";
    palette.number = 603;
    notes.addWindow(palette);
    return scene;
}

struct OnTopDesk : ::testing::Test {
    ActDesk desk{stacked()};
    // Collects the notes of one action. Tests that act twice use a second context, so an empty
    // list there proves that the repeat did nothing.
    ActContext context{ToviCore::CancelToken::make(), std::nullopt};

    // Read from the desktop's window list, not from accessibility, so it shows the real stacking
    // and not where the focus is.
    [[nodiscard]] std::optional<std::uint32_t> frontOfNotes() const {
        return WindowMatch::frontWindowID(desk.pid("notes"), Desktop::checkRows(Desktop::readWindows()));
    }
    // Gives an empty string both when no window has the focus and when the focused one has no
    // title.
    [[nodiscard]] std::string focusedTitle() const {
        const auto app = AX::application(desk.pid("notes"), AX::defaultTimeout);
        const auto focused = AX::element(app, P::AXAttr::focusedWindow);
        return focused ? AX::string(*focused, P::AXAttr::title).value_or("") : "";
    }
};

// Checks the starting state that the other tests depend on: if focus and top window already
// agreed, they could pass without anything being moved.
TEST_F(OnTopDesk, TheSceneHasTheFocusBelowTheTopWindow) {
    EXPECT_EQ(frontOfNotes(), 600u);
    EXPECT_EQ(focusedTitle(), "Lower");
    const auto top = desk.actuator->topWindow(desk.pid("notes"), &context);
    ASSERT_TRUE(top);
    EXPECT_EQ(AX::string(*top, P::AXAttr::title), "Top") << "a standard window beats the palette in front of it";
    // The palette's 603 is missing because its subrole makes it a floating window, not a standard
    // one.
    EXPECT_EQ(desk.actuator->standardWindowIDs(desk.pid("notes")), (std::set<std::uint32_t>{600, 601, 602}));
    // Empty because the two views differ: the focus is on Lower while the top window is Top.
    EXPECT_FALSE(desk.actuator->agreeingFocusedWindow(desk.pid("notes"), 0.05f, &context));
}

TEST_F(OnTopDesk, ACoveredTargetsWindowIsRaisedWithANote) {
    const auto send = desk.sim->axElement("send");
    const auto answer = desk.onVirtualTime(
        [&] {
            // (240, 215) is the middle of Send, a point where Top lies over Target.
            return desk.actuator->bringElementWindowForward(send, Point{240, 215}, false, context);
        },
        0.01);
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(frontOfNotes(), 602u);
    EXPECT_EQ(context.notes(), std::vector<std::string>{"brought the window \u201CTarget\u201D to the front first"});

    // Now on top: nothing more is done.
    ActContext again(ToviCore::CancelToken::make(), std::nullopt);
    // The same call with nothing in front any more has to be harmless, since a click may ask for
    // it each time.
    EXPECT_EQ(desk.actuator->bringElementWindowForward(send, Point{240, 215}, false, again), std::nullopt);
    EXPECT_TRUE(again.notes().empty());
}

TEST_F(OnTopDesk, AWindowInFrontAwayFromThePointIsLeftAlone) {
    const auto send = desk.sim->axElement("send");
    // (620, 520) is in Target but outside Top.
    EXPECT_EQ(desk.actuator->bringElementWindowForward(send, Point{620, 520}, false, context), std::nullopt);
    // Top is still in front of Target, but not at the point, so the stacking order is kept.
    EXPECT_EQ(frontOfNotes(), 600u);
    EXPECT_TRUE(context.notes().empty());
}

TEST_F(OnTopDesk, AMinimisedWindowIsNotOnThisScreen) {
    const auto send = desk.sim->axElement("send");
    (void)AX::set(desk.sim->axElement("target"), P::AXAttr::minimized, true);
    // No point is given, and the refusal still comes, because a window that is not listed cannot
    // be raised by reordering.
    EXPECT_EQ(desk.actuator->bringElementWindowForward(send, std::nullopt, false, context),
              "that element is in a window of Notes that is not on this screen (minimised, or on another desktop); "
              "use open Notes to bring it back, then look again");
    // With the flag set to true the same situation gives no refusal.
    EXPECT_EQ(desk.actuator->bringElementWindowForward(send, std::nullopt, true, context), std::nullopt);
}

TEST_F(OnTopDesk, TheKeyboardFocusMovesToTheWindowOnTop) {
    std::string failure;
    desk.onVirtualTime(
        [&] {
            // Caught inside the lambda and kept as text, so an unexpected failure shows its
            // message in the check below.
            try {
                desk.actuator->ensureKeyWindowOnTop(desk.pid("notes"), nullptr, context);
            } catch (const ActFailure& f) {
                failure = f.message;
            }
            // onVirtualTime hands back what the lambda returns; the value is not used here.
            return 0;
        },
        0.01);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(focusedTitle(), "Top");
    EXPECT_EQ(context.notes(),
              std::vector<std::string>{"moved the keyboard focus to \u201CTop\u201D, the window on top"});

    // Once there, nothing moves.
    ActContext again(ToviCore::CancelToken::make(), std::nullopt);
    // Called without a catch, so a failure on the repeat would also fail the test.
    desk.actuator->ensureKeyWindowOnTop(desk.pid("notes"), nullptr, again);
    EXPECT_TRUE(again.notes().empty());
}

}  // namespace
}  // namespace ToviAct
