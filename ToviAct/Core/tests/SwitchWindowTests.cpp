// Window switching: the matching rules as a table, and switches by name
// and number among several apps and windows on two displays.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/SwitchWindow.h"
#include "ToviAct/Core/tests/ActDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::Rect;
using WindowMatch::Candidate;
namespace P = ToviPlatform;

// Builds a window as an earlier look would have noted it. An id of 0 means that no number was
// recorded, which sends the matching on to title and place.
ToviCore::ScreenWindow recorded(std::uint32_t id, std::string title, Rect frame, bool floating = false) {
    ToviCore::ScreenWindow w;
    w.windowID = id;
    w.title = std::move(title);
    w.frame = frame;
    w.floating = floating;
    w.app = "Notes";
    return w;
}

TEST(WindowMatch, PicksTheRecordedWindow) {
    // The frame near differs from here by 3 or 4 points in each value and still counts as the same
    // place; the last row shows that 5 points do not.
    const Rect here{100, 100, 400, 300}, there{600, 100, 400, 300}, near{103, 96, 404, 297};
    struct Case {
        const char* name;
        ToviCore::ScreenWindow window;
        std::vector<Candidate> among;
        std::optional<std::size_t> want;
    };
    // The number is tried first, then the title, with the place to choose among equal titles. A
    // unique title is enough even when the window has moved. For untitled and floating windows the
    // place decides. When two candidates fit equally well the answer is none, since picking the
    // first could act on the wrong window.
    const std::vector<Case> cases{
        {"the number wins over title and place",
         recorded(7, "Todo", here),
         {{.windowID = 3, .title = "Todo", .frame = here}, {.windowID = 7, .title = "Other", .frame = there}},
         1},
        {"same title and place, no numbers: ambiguous",
         recorded(0, "Todo", here),
         {{.title = "Todo", .frame = here}, {.title = "Todo", .frame = here}},
         std::nullopt},
        {"same title, one at the place",
         recorded(0, "Todo", here),
         {{.title = "Todo", .frame = there}, {.title = "Todo", .frame = near}},
         1},
        {"untitled, one at the place", recorded(0, "", here), {{.title = "", .frame = near}}, 0},
        {"untitled, two elsewhere",
         recorded(0, "", here),
         {{.title = "", .frame = there}, {.title = "", .frame = Rect{0, 0, 50, 50}}},
         std::nullopt},
        {"titles differ only in blanks and line breaks",
         recorded(0, " Todo\n", here),
         {{.title = "Other", .frame = here}, {.title = "Todo  ", .frame = there}},
         1},
        {"a recorded number not found: only windows without a number are matched by title",
         recorded(9, "Todo", here),
         {{.windowID = 3, .title = "Todo", .frame = here}, {.title = "Todo", .frame = there}},
         1},
        {"a floating window by place",
         recorded(0, "Inspector", here, true),
         {{.title = "Other", .frame = near}, {.title = "Inspector", .frame = there}},
         0},
        {"5 points off is another place",
         recorded(0, "", here),
         {{.title = "", .frame = Rect{105, 100, 400, 300}}},
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowMatch::pick(c.window, c.among), c.want) << c.name;
}

TEST(WindowMatch, FrontWindowOfAnApp) {
    using Row = ElementWindowCheck::Row;
    // Rows run from front to back. For app 3, row 2 is too narrow at 39 points, row 3 is on
    // another layer and row 4 is nearly transparent, so the window of exactly 40 by 40 is the
    // front one. Dropping one of these filters would return an earlier id.
    const std::vector<Row> rows{{.pid = 2, .id = 1, .bounds = {0, 0, 500, 500}},
                                {.pid = 3, .id = 2, .bounds = {0, 0, 39, 500}},
                                {.pid = 3, .id = 3, .layer = 3, .bounds = {0, 0, 500, 500}},
                                {.pid = 3, .id = 4, .bounds = {0, 0, 500, 500}, .alpha = 0.01},
                                {.pid = 3, .id = 5, .bounds = {0, 0, 40, 40}}};
    EXPECT_EQ(WindowMatch::frontWindowID(3, rows), 5u);
    EXPECT_EQ(WindowMatch::frontWindowID(2, rows), 1u);
    EXPECT_EQ(WindowMatch::frontWindowID(4, rows), std::nullopt);
}

ToviSim::Scene manyWindows() {
    auto scene = ToviSim::Scene::standard();
    // The second display starts where the first ends, at x 1440, so Drafts at 1600 and Far at 1700
    // lie wholly on it.
    scene.displays.push_back(ToviSim::DisplaySpec{.id = 2, .frame = P::makeRect(1440, 0, 1280, 800), .main = false});
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    // The window numbers are fixed here because the tests compare them after a switch. Mail gets
    // two windows so that bringing the app forward can be told from bringing forward the right
    // window.
    mail.addWindow(ToviSim::WindowSpec::make("Inbox", P::makeRect(100, 100, 600, 400), "inbox")).number = 412;
    mail.addWindow(ToviSim::WindowSpec::make("Drafts", P::makeRect(1600, 100, 600, 400), "drafts")).number = 413;
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    notes.addWindow(ToviSim::WindowSpec::make("Todo", P::makeRect(300, 200, 500, 400), "todo")).number = 500;
    notes.addWindow(ToviSim::WindowSpec::make("Far", P::makeRect(1700, 150, 400, 300), "far")).number = 501;
    auto shrunk = ToviSim::WindowSpec::make("Old", P::makeRect(200, 150, 400, 300), "old");
    shrunk.number = 502;
    // A minimised window gives the tests one that must be restored before it can come to the
    // front.
    shrunk.minimized = true;
    notes.addWindow(shrunk);
    return scene;
}

// GoogleTest builds a new fixture for each test, so every test starts from the same scene with
// Notes in front, whatever an earlier one switched to.
struct SwitchDesk : ::testing::Test {
    ActDesk desk{manyWindows()};

    ToviCore::ActionResult switchTo(std::int64_t number, const ToviCore::Observation* look) {
        // The switch runs on the desk's virtual time. The look is passed as a pointer because
        // having none is a case of its own, with its own test below.
        return desk.onVirtualTime(
            [&] { return desk.actuator->perform(Action::SwitchWindow{number}, look, ToviCore::CancelToken::make()); },
            0.01);
    }
    // The look's number of the window with this title.
    static std::int64_t numberOf(const ToviCore::Observation& look, const std::string& title) {
        for (const auto& w : look.windows)
            if (w.title == title) return w.number;
        // 0 stands for a title that is not in the look; the tests check for a number above 0
        // before they switch, so that a missing window fails there and not later with a puzzling
        // message.
        return 0;
    }
    // The front ordinary window on the desktop now, read back.
    [[nodiscard]] std::optional<std::uint32_t> frontOf(const std::string& app) const {
        // Reads the desktop again instead of relying on the result, so a switch that reports
        // success without moving the window is caught.
        return WindowMatch::frontWindowID(desk.pid(app), Desktop::checkRows(Desktop::readWindows()));
    }
};

TEST_F(SwitchDesk, ToAnotherAppsWindowOnTheSecondDisplay) {
    const auto look = desk.look();
    const auto drafts = numberOf(look, "Drafts");
    ASSERT_GT(drafts, 0);
    const auto result = switchTo(drafts, &look);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "switched to Mail \u201CDrafts\u201D");
    EXPECT_EQ(result.via, "activate");
    EXPECT_EQ(Desktop::frontmostPID(), desk.pid("mail"));
    // Inbox, 412, belongs to the same app. Activating Mail is therefore not enough; Drafts itself
    // has to be its front window.
    EXPECT_EQ(frontOf("mail"), 413u);
    EXPECT_EQ(WindowMatch::frontWindowID(desk.pid("mail"), Desktop::checkRows(Desktop::readWindows())), 413u);
    const auto rows = Desktop::checkRows(Desktop::readWindows());
    // The check by app ignores the windows of others. The first normal row over all apps shows
    // that Drafts is also in front of the Notes windows.
    const auto first = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isNormal(); });
    ASSERT_NE(first, rows.end());
    EXPECT_EQ(first->id, 413u);  // in front of every app's windows
}

TEST_F(SwitchDesk, WithinTheFrontAppAndOutOfTheDock) {
    const auto look = desk.look();
    const auto far = numberOf(look, "Far");
    ASSERT_GT(far, 0);
    auto result = switchTo(far, &look);
    ASSERT_TRUE(result.ok) << result.message;
    // Notes is already the front app, so the window is raised within it and the result names
    // another way than the switch between apps did.
    EXPECT_EQ(result.via, "ax-raise");
    EXPECT_EQ(frontOf("notes"), 501u);

    // A minimised window (a look from before it was minimised) comes back first.
    auto earlier = look;
    // The entry starts as a copy of another window, so every field that tells them apart is set
    // again, including the front and floating marks. The number 77 exists only in this changed
    // look; the id 502 leads to the real window.
    ToviCore::ScreenWindow old = earlier.windows.front();
    old.number = 77;
    old.app = "Notes";
    old.title = "Old";
    old.pid = desk.pid("notes");
    old.windowID = 502;
    old.frame = {200, 150, 400, 300};
    old.front = false;
    old.floating = false;
    earlier.windows.push_back(old);
    result = switchTo(77, &earlier);
    ASSERT_TRUE(result.ok) << result.message;
    // The message says that the window was minimised, though the look did not show it: that state
    // is found at the time of the switch.
    EXPECT_EQ(result.message, "switched to Notes \u201COld\u201D (it was minimised)");
    EXPECT_EQ(frontOf("notes"), 502u);
}

TEST_F(SwitchDesk, FailuresNameTheWindow) {
    auto look = desk.look();
    // No look at all and a number that the look lacks end in the same message, which tells the
    // caller how to go on.
    EXPECT_EQ(switchTo(3, nullptr).message,
              "there is no window w3 in the latest look; look again and use a number from the Windows line");
    EXPECT_EQ(switchTo(99, &look).message,
              "there is no window w99 in the latest look; look again and use a number from the Windows line");

    // A window the app no longer has.
    auto gone = look;
    auto& todo = *std::find_if(gone.windows.begin(), gone.windows.end(), [](auto& w) { return w.title == "Todo"; });
    todo.windowID = 0;
    todo.title = "Gone";
    EXPECT_EQ(switchTo(todo.number, &gone).message,
              "Lanternfly could not find the window Notes \u201CGone\u201D of Notes any more; look again");

    // The program's own window, and an app that has quit.
    auto own = look;
    // Only the process id is changed. The refusal must rest on that and not on the title or app
    // name, which still belong to another window.
    own.windows.front().pid = ActDesk::ownPID;
    EXPECT_EQ(switchTo(own.windows.front().number, &own).message, "that is Lanternfly's own window");
    auto quit = look;
    // No app in the scene has this process id. The name in the message can come only from the
    // look, as Ghost was never running.
    quit.windows.front().pid = 99999;
    quit.windows.front().app = "Ghost";
    EXPECT_EQ(switchTo(quit.windows.front().number, &quit).message, "Ghost has quit; look again");
}

}  // namespace
}  // namespace ToviAct
