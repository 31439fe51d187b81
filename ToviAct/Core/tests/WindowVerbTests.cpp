// The window verb on the library's TextEdit: every form, with what the
// window now is read back from the simulated desktop.
#include <gtest/gtest.h>

#include <cmath>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::Rect;
using ToviCore::WindowVerb;
namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

// The second display starts at x = 1440, directly right of the main one, and has another size, so
// a frame worked out for the wrong display cannot pass by accident.
ToviSim::Scene editorScene() {
    auto scene = ToviSim::Scene::standard();
    scene.displays.push_back(ToviSim::DisplaySpec{.id = 2, .frame = P::makeRect(1440, 0, 1280, 800), .main = false});
    ToviSim::Library::addTextEditor(scene);
    return scene;
}

// The test framework builds a new fixture for each test, so windows moved, minimised or closed in
// one test do not affect the next.
struct WindowDesk : ::testing::Test {
    ActDesk desk{editorScene()};

    // Takes a new look for each verb, so the action is matched against the windows as they are
    // now. The look is passed by address and has to live until perform returns.
    ToviCore::ActionResult act(WindowVerb verb) {
        const auto look = desk.look();
        return desk.onVirtualTime(
            [&] { return desk.actuator->perform(Action::Window{verb}, &look, ToviCore::CancelToken::make()); }, 0.01);
    }
    // Asks for the focused window on every call, so the element can change after a verb. The app
    // must have a focused window, because the result is dereferenced directly.
    [[nodiscard]] P::Element window() const {
        return *AX::element(AX::application(desk.pid("textedit"), AX::defaultTimeout), P::AXAttr::focusedWindow);
    }
    [[nodiscard]] std::optional<Rect> frame() const {
        if (auto f = AX::frame(window())) return core(*f);
        return std::nullopt;
    }
    // Follows the window: the display is chosen from the current frame, so the answer can differ
    // before and after a move.
    [[nodiscard]] Rect visible() const { return *MacActuator::visibleFrame(*frame()); }
};

// The visible frames of the two displays, as the desktop reports them.
std::vector<Rect> visibleFrames() {
    // Keeps the desktop's order, which the tests rely on: the main display first, the added one at
    // index 1.
    std::vector<Rect> out;
    for (const auto& d : P::desktop().windowsFacility->displays()) out.push_back(core(d.visibleFrame));
    return out;
}

TEST_F(WindowDesk, FrameFormsMoveAndSizeTheWindowAndSayItsSize) {
    const Rect screen = visible();
    EXPECT_EQ(screen, visibleFrames().front());
    EXPECT_EQ(screen.y, 25);  // below the menu bar
    // Rounded down, as the verb does it, so that an odd width still gives whole points.
    const double half = std::floor(screen.w / 2);
    struct Case {
        WindowVerb verb;
        Rect want;
        const char* word;
    };
    // The order matters because the cases share one window. Centring comes after a half and keeps
    // that size, so its wanted width is half and its height is the full visible height. On a
    // screen 1440 wide at x = 0, half is 720 and x becomes 360.
    const std::vector<Case> cases{
        {WindowVerb::maximize, screen, "maximized"},
        {WindowVerb::leftHalf, Rect{screen.x, screen.y, half, screen.h}, "moved to the left half"},
        {WindowVerb::rightHalf, Rect{screen.x + screen.w - half, screen.y, half, screen.h}, "moved to the right half"},
        {WindowVerb::center, Rect{std::round(screen.x + (screen.w - half) / 2), screen.y, half, screen.h}, "centred"},
    };
    for (const auto& c : cases) {
        const auto result = act(c.verb);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.via, "ax-value");
        // Read back from the window itself, so a verb that only claims success does not pass.
        EXPECT_EQ(frame(), c.want) << c.word;
        EXPECT_EQ(result.message,
                  std::string(c.word) + " TextEdit's window (now " + ClipArea::size(c.want.w, c.want.h) + ")");
        ASSERT_TRUE(result.point);
        // The reported point is the middle of the new frame, not of the one the window had before.
        EXPECT_EQ(*result.point, (ToviCore::Point{c.want.midX(), c.want.midY()}));
    }
}

// Starting at x = 1300, the window has just 140 points of its width on the first display, so the
// larger part decides which display it is sized for.
TEST_F(WindowDesk, AWindowMostlyOnTheSecondDisplayIsSizedForIt) {
    (void)AX::set(window(), P::AXAttr::position, P::Point{1300, 100});
    // Uses at() so that a missing second display throws an exception and fails the test clearly.
    const Rect second = visibleFrames().at(1);
    EXPECT_EQ(second.x, 1440);
    EXPECT_EQ(visible(), second);
    const auto result = act(WindowVerb::maximize);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(frame(), second);
}

TEST_F(WindowDesk, MinimiseIsReadBack) {
    // The id is taken before the verb, because window() follows the focus and may answer
    // differently once this window is minimised.
    const auto id = ToviAX::AXWindowID::of(window());
    const auto result = act(WindowVerb::minimize);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "minimized TextEdit's window");
    EXPECT_EQ(result.via, "ax-value");
    const auto rows = Desktop::readWindows();
    // A minimised window drops out of the on-screen list, which confirms the result without asking
    // the accessibility tree.
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return r.id == *id; }));
}

// Zoom and full screen: the success is what the desktop now shows, each
// way; a window without full screen says so and stays as it was.
TEST_F(WindowDesk, ZoomAndFullScreenReportWhatTookEffect) {
    // Reads the frame when it is called, so each message is compared with the size after the verb
    // that produced it.
    const auto size = [&] { return " (now " + ClipArea::size(frame()->w, frame()->h) + ")"; };
    const auto before = frame();
    auto result = act(WindowVerb::zoom);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_NE(frame(), before);
    EXPECT_EQ(result.message, "zoomed TextEdit's window" + size());
    result = act(WindowVerb::zoom);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(frame(), before);  // the second press gives the old frame back

    // The same verb is sent twice: the first pass enters full screen and the second leaves it,
    // each checked against the attribute.
    for (const bool entering : {true, false}) {
        result = act(WindowVerb::fullscreen);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(AX::boolean(window(), P::AXAttr::fullScreen), entering);
        EXPECT_EQ(result.message, std::string(entering ? "entered" : "left") + " full screen in TextEdit" + size());
    }
    // Leaving full screen must restore the position as well as the size.
    EXPECT_EQ(frame(), before);

    // With the attribute unsupported the verb has nothing to set, so it must fail with a reason
    // and leave the frame untouched.
    desk.sim->setUnsupported("textedit.document", std::string(P::AXAttr::fullScreen));
    result = act(WindowVerb::fullscreen);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(frame(), before);
    EXPECT_EQ(result.message, "TextEdit's window cannot go full screen");
}

TEST_F(WindowDesk, CloseThatAsksAboutUnsavedChangesIsNotReportedAsClosed) {
    // Kept from before the close, so that the check below looks for this window and not for
    // whichever one has the focus afterwards.
    const auto id = ToviAX::AXWindowID::of(window());
    const auto result = act(WindowVerb::close);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              "TextEdit's window is still open after its close button was pressed (it may be asking something); look "
              "again");
    const auto rows = Desktop::readWindows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.id == *id; }));
    // The question about unsaved changes is really on screen, which is why pressing the close
    // button did not remove the window.
    const auto unsaved = desk.sim->window("textedit.unsaved");
    ASSERT_TRUE(unsaved);
    EXPECT_TRUE(unsaved->onScreen);
}

TEST_F(WindowDesk, BringToFrontIsTheSwitchToTheWindow) {
    // The window number below comes from this look, and the same look goes to perform, so the
    // number keeps its meaning.
    auto look = desk.look();
    const auto doc = std::find_if(look.windows.begin(), look.windows.end(),
                                  [](const auto& w) { return w.title == "Quarterly report.txt — Edited"; });
    ASSERT_NE(doc, look.windows.end());
    const auto result = desk.onVirtualTime([&] {
        return desk.actuator->perform(Action::SwitchWindow{doc->number}, &look, ToviCore::CancelToken::make());
    });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "switched to TextEdit \u201CQuarterly report.txt \u2014 Edited\u201D");
    const auto rows = Desktop::checkRows(Desktop::readWindows());
    // Rows run front to back, so the first normal one is the front window; rows that are not
    // normal are skipped.
    const auto first = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isNormal(); });
    ASSERT_NE(first, rows.end());
    // The right side is an optional, so the comparison also fails when the window has no id.
    EXPECT_EQ(first->id, ToviAX::AXWindowID::of(window()));
}

}  // namespace
}  // namespace ToviAct
