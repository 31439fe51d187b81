// The window model on the simulated desktop: the rows and their odd
// values, what is on top at a point, the program's own windows, the
// per-action caches and bringing an app forward.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/ProcessLiveness.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviPlatform/Desktop/tests/ForwardingWorkspace.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using Testing::windowRow;
using ToviCore::Point;
using ToviCore::Rect;
namespace P = ToviPlatform;

ToviSim::Scene twoApps() {
    auto scene = ToviSim::Scene::standard();
    scene.displays.push_back(ToviSim::DisplaySpec{.id = 2, .frame = P::makeRect(-1280, 0, 1280, 800), .main = false});
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    auto& inbox = mail.addWindow(ToviSim::WindowSpec::make("Inbox", P::makeRect(100, 100, 600, 400), "inbox"));
    // The numbers 412, 500 and 501 are set by hand so that the tests can name these windows by id.
    inbox.number = 412;
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    auto& todo = notes.addWindow(ToviSim::WindowSpec::make("Todo", P::makeRect(300, 200, 500, 400), "todo"));
    todo.number = 500;
    auto& far = notes.addWindow(ToviSim::WindowSpec::make("Far", P::makeRect(-1000, 100, 400, 300), "far"));
    far.number = 501;
    auto& hidden = scene.addApp(ToviSim::AppSpec::make("Maps", "com.apple.Maps", "maps"));
    hidden.hidden = true;
    hidden.addWindow(ToviSim::WindowSpec::make("Map", P::makeRect(50, 50, 300, 300), "map"));
    auto& stuck = scene.addApp(ToviSim::AppSpec::make("Stuck", "com.example.stuck", "stuck"));
    // Activation of this app fails until a test lifts the fault, which gives a wait that runs into
    // its time-out.
    stuck.faults.activationRefused = true;
    stuck.addWindow(ToviSim::WindowSpec::make("Stuck", P::makeRect(900, 100, 300, 300), "stuckw"));
    return scene;
}

TEST(DesktopModel, RowsFrontToBackWithTheDisplays) {
    ActDesk desk(twoApps());
    EXPECT_EQ(Desktop::ownPID(), ActDesk::ownPID);
    // The second display sits left of the main one, so its x values are negative, and points there
    // must still find their windows.
    EXPECT_EQ(Desktop::displays(), (std::vector<Rect>{{0, 0, 1440, 900}, {-1280, 0, 1280, 800}}));
    const auto rows = Desktop::readWindows();
    ASSERT_FALSE(rows.empty());
    // The row is searched by id, not by place, because the standard scene brings rows of its own,
    // such as those of the menu bar and the Dock.
    const auto todo = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == 500; });
    ASSERT_NE(todo, rows.end());
    EXPECT_EQ(todo->pid, desk.pid("notes"));
    EXPECT_EQ(todo->bounds, (Rect{300, 200, 500, 400}));
    EXPECT_EQ(todo->owner, "Notes");
    EXPECT_EQ(todo->layer, 0);
    EXPECT_EQ(Desktop::liveTop(Point{150, 150}, nullptr)->id, 412u);  // Mail's inbox where Notes does not cover it
    EXPECT_EQ(Desktop::liveTop(Point{350, 250}, nullptr)->id, 500u);
    EXPECT_EQ(Desktop::liveTop(Point{-900, 200}, nullptr)->id, 501u);              // on the second display
    EXPECT_EQ(Desktop::liveTop(Point{720, 10}, nullptr)->owner, "Window Server");  // the menu bar
    // The Dock's row spans the display above layer 0: looked through.
    EXPECT_FALSE(Desktop::liveTop(Point{1300, 700}, nullptr));
    EXPECT_EQ(Desktop::topAppWindowPID(Point{350, 250}, nullptr), desk.pid("notes"));
    EXPECT_EQ(Desktop::processName(desk.pid("mail"), nullptr), "Mail");
}

TEST(DesktopModel, RowsWithOddValuesAreDroppedOrHeld) {
    ActDesk desk(twoApps());
    const double nan = std::nan("");
    // Each of these rows has the same id and differs in the pid value alone, so a single one let
    // through would show up as 9001 in the list below.
    auto withPID = [](P::PlistValue pid) {
        auto row = windowRow(1, 9001, P::makeRect(0, 0, 10, 10));
        row[std::string(P::WindowKey::ownerPID)] = std::move(pid);
        return row;
    };
    auto badNumber = windowRow(600, 9002, P::makeRect(0, 0, 10, 10));
    badNumber[std::string(P::WindowKey::number)] = P::PlistValue(-1.0);
    auto noBounds = windowRow(600, 9003, P::makeRect(0, 0, 10, 10));
    noBounds.erase(std::string(P::WindowKey::bounds));
    auto flatBounds = windowRow(600, 9004, P::makeRect(0, 0, 10, 10));
    // The bounds are text here where a dictionary is expected, so the reader has to check the type
    // before it looks for the sides.
    flatBounds[std::string(P::WindowKey::bounds)] = P::PlistValue("10,10");
    auto partBounds = windowRow(600, 9005, P::makeRect(5, 6, 7, 8));
    // std::get throws unless the bounds are held as a dictionary, so this line also relies on how
    // windowRow builds them.
    std::get<P::PlistDict>(partBounds[std::string(P::WindowKey::bounds)].value).erase("X");
    auto oddLayer = windowRow(600, 9006, P::makeRect(0, 0, 10, 10));
    // 1e300 is far beyond a 64-bit integer, and converting such a double directly is undefined in
    // C++, as it is for NaN below. The reader must therefore test the value before it converts.
    oddLayer[std::string(P::WindowKey::layer)] = P::PlistValue(1e300);
    auto nanLayer = windowRow(600, 9007, P::makeRect(0, 0, 10, 10));
    nanLayer[std::string(P::WindowKey::layer)] = P::PlistValue(nan);
    // These rows go ahead of the simulated ones. That order is what lets rows[0] to rows[2] below
    // stand for the three survivors.
    desk.rows->front = {withPID(P::PlistValue(nan)),
                        withPID(P::PlistValue(3e9)),
                        withPID(P::PlistValue(12.5)),
                        withPID(P::PlistValue("501")),
                        badNumber,
                        noBounds,
                        flatBounds,
                        partBounds,
                        oddLayer,
                        nanLayer};
    const auto rows = Desktop::readWindows();
    // Only ids from 9000 to 9099 are gathered, which keeps the simulated desktop's own rows out of
    // the comparison.
    std::vector<std::uint32_t> ids;
    for (const auto& r : rows)
        if (r.id >= 9000 && r.id < 9100) ids.push_back(r.id);
    // Gone are the pids NaN, 3e9 (above the 32-bit limit of 2147483647), 12.5 and the text "501",
    // the window number -1, and the rows with missing or textual bounds. A doubtful pid, number or
    // bounds costs the row; a missing side or an odd layer does not.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{9005, 9006, 9007}));
    EXPECT_EQ(rows[0].bounds, (Rect{0, 6, 7, 8}));  // a missing "X" counts as 0
    // A layer too large is held at the greatest value instead of wrapping round, while NaN on the
    // next line becomes 0.
    EXPECT_EQ(rows[1].layer, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(rows[2].layer, 0);
    // A layer beyond the range is never on top.
    desk.rows->front = {oddLayer};
    // The row is in front and contains (5, 5), yet the answer comes from a row behind it. The
    // arrow needs some other row to be at that point.
    EXPECT_NE(Desktop::liveTop(Point{5, 5}, nullptr)->id, 9006u);
}

TEST(DesktopModel, TheProgramsOwnWindows) {
    ActDesk desk(twoApps());
    const P::Rect panel = P::makeRect(400, 300, 200, 100);
    // The same frame as the panel. ownCovers wants both an own row at the point and a listed frame
    // that matches it, so no list and an empty list both give false.
    const std::vector<Rect> listed{{400, 300, 200, 100}};
    desk.rows->front = {windowRow(ActDesk::ownPID, 7000, panel, 3, 1, "Lanternfly")};
    EXPECT_TRUE(Desktop::ownCovers(Point{450, 350}, listed, nullptr));
    EXPECT_FALSE(Desktop::ownCovers(Point{450, 350}, std::nullopt, nullptr));
    EXPECT_FALSE(Desktop::ownCovers(Point{450, 350}, std::vector<Rect>{}, nullptr));
    // Each side may be off by 2 points: here x is 402 for 400, y 298 for 300, the width 198 for
    // 200 and the height 102 for 100. The next line is off by 2.5 in x alone and fails.
    EXPECT_TRUE(Desktop::ownCovers(Point{450, 350}, std::vector<Rect>{{402, 298, 198, 102}}, nullptr));
    EXPECT_FALSE(Desktop::ownCovers(Point{450, 350}, std::vector<Rect>{{402.5, 300, 200, 100}}, nullptr));
    // An own window that is not listed is looked through, down to Notes.
    EXPECT_FALSE(Desktop::ownCovers(Point{450, 350}, std::vector<Rect>{{0, 0, 10, 10}}, nullptr));
    // Never the program's own window on top.
    EXPECT_EQ(Desktop::liveTop(Point{450, 350}, nullptr)->id, 500u);

    // A full-screen transparent overlay of another app above layer 0 is looked through; at layer 0 it is on top.
    desk.rows->front = {windowRow(700, 7001, P::makeRect(0, 0, 1440, 900), 25, 1, "Overlay"),
                        windowRow(ActDesk::ownPID, 7000, panel, 3, 1, "Lanternfly")};
    EXPECT_TRUE(Desktop::ownCovers(Point{450, 350}, listed, nullptr));
    // Nothing but the layer changes, from 25 to 0, and that is enough to let the overlay hide the
    // program's panel.
    desk.rows->front[0] = windowRow(700, 7001, P::makeRect(0, 0, 1440, 900), 0, 1, "Overlay");
    EXPECT_FALSE(Desktop::ownCovers(Point{450, 350}, listed, nullptr));
}

TEST(DesktopModel, WhatIsOnTopAtAPoint) {
    ActDesk desk(twoApps());
    // Made-up pids that belong to no simulated process. The Dock of the scene has its own pid,
    // asked for further down.
    const std::int32_t server = 8801, dock = 8901;
    // A small Window Server row at layer 24 is on top at its point, unlike the full-screen overlay
    // at layer 25 in the test above.
    desk.rows->front = {windowRow(server, 7100, P::makeRect(0, 880, 50, 20), 24, 1, "Window Server")};
    EXPECT_EQ(Desktop::liveTop(Point{10, 890}, nullptr)->id, 7100u);
    desk.rows->front = {windowRow(dock, 7101, P::makeRect(0, 0, 1440, 900), 0, 1, "Dock")};
    EXPECT_EQ(Desktop::liveTop(Point{350, 250}, nullptr)->id, 7101u);  // a Dock row at layer 0 is on top
    desk.rows->front = {windowRow(700, 7102, P::makeRect(300, 200, 100, 100), 0, 0, "Ghost")};
    EXPECT_EQ(Desktop::liveTop(Point{350, 250}, nullptr)->id, 500u);  // alpha 0 is never on top

    // windowID first seeks a window of the app that contains the point, and if there is none falls
    // back to another window of the app. (1050, 650) lies inside 7104, but that row is too
    // transparent to count, so the fallback gives Inbox.
    desk.rows->front = {windowRow(desk.pid("mail"), 7103, P::makeRect(0, 0, 30, 200), 0, 1, "Mail"),
                        windowRow(desk.pid("mail"), 7104, P::makeRect(1000, 600, 100, 100), 0, 0.005, "Mail")};
    EXPECT_EQ(Desktop::windowID(desk.pid("mail"), Point{150, 150}, nullptr), 412u);
    EXPECT_EQ(Desktop::windowID(desk.pid("mail"), Point{1050, 650}, nullptr), 412u);   // alpha 0.005 is not found
    EXPECT_EQ(Desktop::windowID(desk.pid("mail"), Point{5000, 5000}, nullptr), 412u);  // the 30 × 200 strip skipped
    // The narrow strip is passed over in the fallback only. A point inside it still finds it.
    EXPECT_EQ(Desktop::windowID(desk.pid("mail"), Point{10, 10}, nullptr), 7103u);
    // Hidden Maps gives no window at all, not even through the fallback that answered for Mail.
    EXPECT_FALSE(Desktop::windowID(desk.pid("maps"), Point{10, 10}, nullptr));

    desk.rows->front = {windowRow(desk.pid("notes"), 7105, P::makeRect(300, 200, 50, 50), 3, 1, "Notes")};
    EXPECT_TRUE(Desktop::panelCovers(desk.pid("notes"), Point{310, 210}, nullptr));
    EXPECT_FALSE(Desktop::panelCovers(desk.pid("notes"), Point{400, 400}, nullptr));
    const auto passThrough = Desktop::passThroughPIDs(Desktop::readWindows());
    EXPECT_TRUE(passThrough.count(*desk.sim->pidOf("dock")));  // the Dock's own row
    // Notes has a raised row as well, but a small one, so it is not taken for an app to look
    // through.
    EXPECT_FALSE(passThrough.count(desk.pid("notes")));
}

TEST(DesktopModel, OneReadPerActionUntilInvalidated) {
    ActDesk desk(twoApps());
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    // This first question fills the cache, so it has to come before the switch to Mail for the old
    // answer to be seen afterwards.
    EXPECT_EQ(Desktop::focusedAppPID(&context), desk.pid("notes"));
    const auto first = Desktop::windows(&context);
    desk.sim->apply(ToviSim::Effect::activateApp("mail"));
    EXPECT_EQ(Desktop::focusedAppPID(&context), desk.pid("notes"));  // cached for the action
    EXPECT_EQ(Desktop::windows(&context), first);
    EXPECT_EQ(Desktop::focusedAppPID(nullptr), desk.pid("mail"));  // outside an action: read every time
    Desktop::invalidateCaches(&context);
    EXPECT_EQ(Desktop::focusedAppPID(&context), desk.pid("mail"));
    // The fresh rows differ because activating Mail changed the front-to-back order.
    EXPECT_NE(Desktop::windows(&context), first);
}

using ToviPlatform::Testing::CountingWorkspace;

TEST(DesktopModel, TheRunningAppsReadOncePerAction) {
    auto scene = twoApps();
    // Calendar is known to the scene but not running, so that it can be launched later, after the
    // action has read its list.
    scene.addApp(ToviSim::AppSpec::make("Calendar", "com.apple.iCal", "calendar")).running = false;
    ActDesk desk(scene);
    // The counter wraps the workspace that ActDesk installed, so the desk must exist first. The
    // copied desktop differs in this one facility, and the scope, declared after the desk, ends
    // before the desk is destroyed.
    auto counting = std::make_shared<CountingWorkspace>(P::desktop().workspaceFacility);
    auto desktop = std::make_shared<P::Desktop>(P::desktop());
    desktop->workspaceFacility = counting;
    const P::ScopedDesktop scoped(desktop);

    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    EXPECT_EQ(Desktop::frontmostPID(&context), desk.pid("notes"));
    EXPECT_EQ(Desktop::runningApp(desk.pid("mail"), &context)->localizedName, "Mail");
    EXPECT_EQ(ProcessLiveness::app(desk.pid("notes"), &context)->localizedName, "Notes");
    // Three different questions, for the frontmost app, an app by pid and a living process, share
    // a single read of the list.
    EXPECT_EQ(counting->reads, 1);
    desk.sim->apply(ToviSim::Effect::activateApp("mail"));
    EXPECT_EQ(Desktop::frontmostPID(&context), desk.pid("notes"));  // as the action first saw it
    EXPECT_EQ(Desktop::frontmostPID(nullptr), desk.pid("mail"));    // outside an action: read every time

    // Whether its process lives is asked afresh: an app that quit is gone at once.
    const auto mail = desk.pid("mail");
    desk.sim->apply(ToviSim::Effect::quitApp("mail"));
    // The two answers differ on purpose: runningApp trusts the list the action holds, while
    // ProcessLiveness also asks whether the process is there now.
    EXPECT_TRUE(Desktop::runningApp(mail, &context));
    EXPECT_FALSE(ProcessLiveness::app(mail, &context));
    // An app that started after the list was read is read again.
    desk.sim->apply(ToviSim::Effect::launchApp("com.apple.iCal"));
    const auto calendar = desk.sim->pidOf("calendar");
    // The pid is dereferenced on the next lines, so the test has to stop here if the launch gave
    // none.
    ASSERT_TRUE(calendar);
    EXPECT_EQ(Desktop::runningApp(*calendar, &context)->localizedName, "Calendar");
    // The unknown Calendar pid caused a new read that replaced the whole list, so Mail, still
    // found a moment ago, is gone from it.
    EXPECT_FALSE(Desktop::runningApp(mail, &context)) << "the list read again has it no more";

    // Dropped with the other caches.
    Desktop::invalidateCaches(&context);
    EXPECT_EQ(Desktop::frontmostPID(&context), *calendar);
}

// The input app of a look, as the gate asks for it before each step: the
// running apps read once for it.
TEST(DesktopModel, TheInputAppReadsTheRunningAppsOnce) {
    ActDesk desk(twoApps());
    auto counting = std::make_shared<CountingWorkspace>(P::desktop().workspaceFacility);
    auto desktop = std::make_shared<P::Desktop>(P::desktop());
    desktop->workspaceFacility = counting;
    const P::ScopedDesktop scoped(desktop);
    const auto look = desk.look();
    // Taking the look may read the running apps too, so the count starts over here and covers the
    // one question below.
    counting->reads = 0;
    EXPECT_EQ(desk.actuator->untargetedInputApp(&look)->name, "Notes");
    EXPECT_EQ(counting->reads, 1);
}

TEST(DesktopModel, BringingAnAppForward) {
    ActDesk desk(twoApps());
    const ActClock& time = desk.actuator->time();
    const auto token = ToviCore::CancelToken::make();
    ActContext context(token, std::nullopt);
    // This read fills the context's window cache, which lets the checks below tell whether a call
    // kept or dropped it.
    const auto cached = Desktop::windows(&context);

    // Already frontmost: true at once, the caches kept.
    EXPECT_TRUE(Desktop::bringToFront(desk.pid("notes"), std::nullopt, 400, *token, time, &context));
    EXPECT_TRUE(context.windows());
    // The program's own pid and pid 1 are both refused, so callers must be ready for false without
    // any wait.
    EXPECT_FALSE(Desktop::bringToFront(ActDesk::ownPID, std::nullopt, 400, *token, time, &context));
    EXPECT_FALSE(Desktop::bringToFront(1, std::nullopt, 400, *token, time, &context));

    EXPECT_TRUE(Desktop::bringToFront(desk.pid("mail"), std::nullopt, 400, *token, time, &context));
    EXPECT_EQ(desk.sim->frontmostPid(), desk.pid("mail"));
    EXPECT_FALSE(context.windows());  // dropped after acting

    // A hidden app is shown and comes forward.
    EXPECT_TRUE(Desktop::bringToFront(desk.pid("maps"), std::nullopt, 400, *token, time, &context));
    EXPECT_EQ(desk.sim->frontmostPid(), desk.pid("maps"));

    // One that never comes forward: false after the time-out, on virtual time.
    const double start = desk.clock.now();
    // The call runs while the virtual clock is moved on in steps of 0.005 s, so the 400 ms
    // time-out takes 80 steps and no real waiting.
    EXPECT_FALSE(desk.onVirtualTime(
        [&] { return Desktop::bringToFront(desk.pid("stuck"), std::nullopt, 400, *token, time, &context); }, 0.005));
    // The tight tolerance means the wait ends at its time-out exactly, without one more polling
    // step past it.
    EXPECT_NEAR(desk.clock.now() - start, 0.4, 1e-9);

    // A cancelled token stops the wait.
    auto stop = ToviCore::CancelToken::make();
    stop->cancel("stop");
    // The call is made directly, with nothing here moving the virtual clock, so it must return on
    // the cancelled token instead of sleeping.
    EXPECT_FALSE(Desktop::bringToFront(desk.pid("stuck"), std::nullopt, 400, *stop, time, &context));

    // One that comes forward late, within the time-out.
    auto late = ActDesk::start(
        [&] { return Desktop::bringToFront(desk.pid("stuck"), std::nullopt, 400, *token, time, &context); });
    // Twenty steps of 0.005 s bring the call to 0.1 s of its 0.4 s. Before each step the test
    // waits until the thread sleeps on the clock; otherwise the time could move on before the
    // sleep began and the count of steps would mean nothing.
    for (int step = 0; step < 20; ++step) {
        ASSERT_TRUE(ToviTesting::eventually(desk.clock, [&] { return desk.clock.isWaiting(late.thread); }));
        desk.clock.advance(0.005);
    }
    // The refusal has to be lifted before the activation, or that would be refused as well.
    desk.sim->setActivationRefused("stuck", false);
    desk.sim->apply(ToviSim::Effect::activateApp("stuck"));
    // From here the thread may be asleep or already done, so the clock moves only while it sleeps.
    // A wait of 0 ms merely asks whether the result is ready.
    ASSERT_TRUE(ToviTesting::eventually(desk.clock, [&] {
        if (desk.clock.isWaiting(late.thread)) desk.clock.advance(0.005);
        return late.result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(late.result.get());
    // The start was taken before the first time-out, which used 0.4 s. The late call gets less
    // than 0.2 s more, of which the twenty steps took 0.1 s.
    EXPECT_LT(desk.clock.now() - start, 0.4 + 0.2);  // well inside its time-out

    // An app that quit.
    const auto mail = desk.pid("mail");
    desk.sim->apply(ToviSim::Effect::quitApp("mail"));
    EXPECT_FALSE(Desktop::bringToFront(mail, std::nullopt, 400, *token, time, &context));
}

TEST(DesktopModel, TheAppALookWasAbout) {
    ActDesk desk(twoApps());
    const auto look = desk.look();
    EXPECT_EQ(Desktop::targetPID(&look), desk.pid("notes"));
    ToviCore::Observation bare;
    // With just the app filled in, the pid comes from that field, even though Notes is frontmost.
    // Without a look at all, the frontmost app is the answer.
    bare.app = ToviCore::AppInfo{"Mail", "com.apple.mail", desk.pid("mail")};
    EXPECT_EQ(Desktop::targetPID(&bare), desk.pid("mail"));
    EXPECT_EQ(Desktop::targetPID(nullptr), desk.pid("notes"));
}

}  // namespace
}  // namespace ToviAct
