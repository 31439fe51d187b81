// The open and app verbs on the simulated desktop: apps launched and
// brought forward, links, files and home folders opened, apps hidden and
// quit, and every refusal, protected apps included on the launching path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToviAct/Apps/tests/AppsDesk.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/System/Files.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct {
namespace {

namespace P = ToviPlatform;
using Testing::AppsDesk;
using ToviCore::Action;
using ToviCore::AppVerb;

// The scene shared by most tests here: running apps, installed ones that are not running, and some
// that misbehave in one way each. The running ones are also listed by name in the refusals below,
// so adding one changes those messages.
ToviSim::Scene deskScene() {
    auto scene = ToviSim::Scene::standard();
    // Finder here answers no reopen: opened, it still shows no window.
    for (auto& app : scene.apps)
        if (app.key == "finder") app.faults.ignoresReopen = true;
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    mail.addWindow(ToviSim::WindowSpec::make("Inbox", P::makeRect(100, 100, 600, 400), "inbox"));
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.addWindow(ToviSim::WindowSpec::make("Notes", P::makeRect(150, 120, 600, 400), "notes.w"));
    auto& maps = scene.addApp(ToviSim::AppSpec::make("Maps", "com.apple.Maps", "maps"));
    // Installed but not running, so asking for it takes the launching path.
    maps.running = false;
    maps.addWindow(ToviSim::WindowSpec::make("Maps", P::makeRect(200, 150, 600, 400), "maps.w"));
    auto& quits = scene.addApp(ToviSim::AppSpec::make("Flaky", "com.x.flaky", "flaky"));
    quits.running = false;
    quits.faults.quitsOnLaunch = true;
    auto& slow = scene.addApp(ToviSim::AppSpec::make("Slowpoke", "com.x.slow", "slow"));
    slow.running = false;
    // Its start takes five seconds of simulated time, long enough to be waited for in one test and
    // cancelled in another.
    slow.faults.launchDelay = 5;
    auto& stubborn = scene.addApp(ToviSim::AppSpec::make("Stubborn", "com.x.stubborn", "stubborn"));
    // It ignores a polite request to quit, but a forced quit still ends it.
    stubborn.faults.ignoresTerminate = true;
    stubborn.addWindow(ToviSim::WindowSpec::make("Stubborn", P::makeRect(300, 200, 400, 300), "stubborn.w"));
    auto& center = scene.addApp(ToviSim::AppSpec::make("Control Center", "com.apple.controlcenter", "cc"));
    // An accessory app runs without being an ordinary app of the Dock; this one is absent from the
    // "Running:" lists expected below.
    center.policy = P::ActivationPolicy::accessory;
    return scene;
}

ToviCore::ActionResult act(AppsDesk& desk, const Action& action,
                           std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make()) {
    // Runs the verb on the simulated clock, so its waits cost no real time. A new cancel token is
    // made for each call unless the test hands in its own.
    return desk.onVirtualTime([&] { return desk.actuator->perform(action, nullptr, token); }, 0.02);
}

// nullopt when no app is in front, which then compares unequal to any process identifier.
std::optional<std::int32_t> front() {
    auto app = P::desktop().workspace().frontmostApplication();
    return app ? std::optional(app->pid) : std::nullopt;
}

// Asks the workspace itself and not the verb's result, so the tests can check what really happened
// against what was said.
bool runs(const std::string& bundleID) { return !P::desktop().workspace().runningApplications(bundleID).empty(); }

TEST(AppVerb, ActivateBringsARunningAppForward) {
    AppsDesk desk(deskScene());
    // Asked for in lower case; the message answers with the app's own name.
    const auto result = act(desk, Action::App{AppVerb::activate, "mail"});
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "switched to Mail");
    EXPECT_EQ(front(), desk.pid("mail"));
}

TEST(AppVerb, ActivateLaunchesAnInstalledApp) {
    AppsDesk desk(deskScene());
    const auto result = act(desk, Action::App{AppVerb::activate, "Maps"});
    EXPECT_TRUE(result.ok) << result.message;
    // "opened" is said of an app that had to be started and "switched to" of one already running,
    // so the message also shows which path was taken.
    EXPECT_EQ(result.message, "opened Maps");
    EXPECT_EQ(result.via, "workspace");
    EXPECT_TRUE(runs("com.apple.Maps"));
}

TEST(AppVerb, AProtectedAppIsRefusedOnEveryPath) {
    for (const std::string verb : {"activate", "open"}) {
        // A new desk for each verb, so neither round sees what the other left. The list holds
        // bundle identifiers while the verbs are given names, so the app has to be identified
        // before it can be refused.
        AppsDesk desk(deskScene(), {.settings = {.protectedBundleIDs = {"com.apple.Maps", "com.apple.mail"}}});
        const auto launching =
            verb == "activate" ? act(desk, Action::App{AppVerb::activate, "Maps"}) : act(desk, Action::Open{"Maps"});
        EXPECT_FALSE(launching.ok) << verb;
        EXPECT_EQ(launching.message, "that app is on the list Lanternfly does not look at or touch") << verb;
        EXPECT_FALSE(runs("com.apple.Maps")) << verb;  // never started
        // Maps was the app that had to be started; Mail runs already, which is the other path.
        const auto running = act(desk, Action::App{AppVerb::activate, "Mail"});
        EXPECT_EQ(running.message, "that app is on the list Lanternfly does not look at or touch");
        EXPECT_EQ(act(desk, Action::App{AppVerb::quit, "Mail"}).message,
                  "that app is on the list Lanternfly does not look at or touch");
        // The refused quit was not sent either: Mail is still there.
        EXPECT_TRUE(runs("com.apple.mail"));
    }
}

TEST(AppVerb, HideAndQuit) {
    AppsDesk desk(deskScene());
    EXPECT_EQ(act(desk, Action::App{AppVerb::hide, "Mail"}).message, "hid Mail");
    // Hiding leaves the process running, so it can still be looked up by its identifier.
    EXPECT_TRUE(P::desktop().workspace().runningApplication(desk.pid("mail"))->hidden);
    EXPECT_EQ(act(desk, Action::App{AppVerb::quit, "Mail"}).message, "quit Mail");
    EXPECT_FALSE(runs("com.apple.mail"));
    // Stubborn ignores the polite request, so its end shows that the forced quit went another way.
    EXPECT_EQ(act(desk, Action::App{AppVerb::forceQuit, "Stubborn"}).message, "force quit Stubborn");
    EXPECT_FALSE(runs("com.x.stubborn"));
}

TEST(AppVerb, AnAppThatKeepsRunningAfterAQuit) {
    AppsDesk desk(deskScene());
    // The simulated time, to measure how long the verb waits below.
    const double before = desk.clock.now();
    const auto result = act(desk, Action::App{AppVerb::quit, "Stubborn"});
    // The result is ok although the app still runs: the request was made, and the message tells
    // how things stand.
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "asked Stubborn to quit; it is still open \u2014 it may be asking to save changes");
    // The verb gives the app at least a second and a half to go before it says that it is still
    // open.
    EXPECT_GE(desk.clock.now() - before, 1.5);
    // A relaunch starts nothing while the old process lives, so no second copy comes up beside one
    // that may hold unsaved changes.
    EXPECT_EQ(act(desk, Action::App{AppVerb::relaunch, "Stubborn"}).message,
              "Stubborn did not quit (it may be asking to save changes); not relaunched");
    EXPECT_TRUE(runs("com.x.stubborn"));
}

TEST(AppVerb, AQuitThatAsksToSave) {
    auto scene = ToviSim::Scene::standard();
    ToviSim::Library::addTextEditor(scene).unsavedDialog = "textedit.unsaved";
    AppsDesk desk(scene);
    // The typing is what leaves the document unsaved; without it there would be nothing to ask
    // about and the app would simply quit.
    desk.sim->person().type(" two");
    const auto result = act(desk, Action::App{AppVerb::quit, "TextEdit"});
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "asked TextEdit to quit; it is still open \u2014 it may be asking to save changes");
    EXPECT_TRUE(runs("com.apple.TextEdit"));
}

TEST(AppVerb, Relaunch) {
    AppsDesk desk(deskScene());
    // Taken before the relaunch, to be compared with the new process below.
    const auto old = desk.pid("notes");
    const auto result = act(desk, Action::App{AppVerb::relaunch, "Notes"});
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "opened Notes");
    const auto now = P::desktop().workspace().runningApplications("com.apple.Notes");
    // Exactly one: the old process has gone and one new one has come. It is asserted because the
    // next line reads the first entry.
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.front().pid, old);
}

TEST(AppVerb, Refusals) {
    AppsDesk desk(deskScene());
    struct Case {
        AppVerb verb;
        std::string name, message;
        // False unless a row says otherwise, since most rows are refusals.
        bool ok = false;
    };
    // The program's own names are caught whatever their case and the spaces around them. Messages
    // about system apps repeat the name as typed, such as "Dock.app", while a known app is called
    // by its own name. Quitting or hiding an app that is not open counts as success, because
    // nothing is left to do; relaunching it does not.
    const std::vector<Case> cases{
        {AppVerb::activate, "Lanternfly", "use the stop or quit control instead"},
        {AppVerb::quit, "  lanternfly\t", "use the stop or quit control instead"},
        {AppVerb::hide, "TOVI", "use the stop or quit control instead"},
        {AppVerb::quit, "Dock.app", "Dock.app is part of macOS; Lanternfly does not quit it"},
        {AppVerb::forceQuit, "dock", "dock is part of macOS; Lanternfly does not quit it"},
        {AppVerb::relaunch, "Control Center", "Control Center is part of macOS; Lanternfly does not relaunch it"},
        {AppVerb::quit, "Finder", "Finder always runs; use relaunch to restart it"},
        {AppVerb::forceQuit, "Finder", "Finder always runs; use relaunch to restart it"},
        {AppVerb::quit, "Maps", "Maps was not open", true},
        {AppVerb::hide, "maps", "Maps was not open", true},
        {AppVerb::relaunch, "Maps", "Maps is not running. Running: Finder, Mail, Notes, Stubborn"},
        {AppVerb::quit, "Zzyzx", "Zzyzx is not running. Running: Finder, Mail, Notes, Stubborn"},
    };
    // One desk serves all rows, because none of them changes anything on it.
    for (const auto& c : cases) {
        const auto result = act(desk, Action::App{c.verb, c.name});
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
    }
    EXPECT_TRUE(runs("com.apple.finder"));
}

TEST(AppVerb, CompanionModeNamesNoOtherApp) {
    // With a companion app set, the messages no longer list what runs or what comes closest, so
    // they tell nothing about other apps. Compare the same unknown name in the refusals above,
    // which gets the whole list.
    AppsDesk desk(deskScene(), {.settings = {.companionPID = 9999}});
    EXPECT_EQ(act(desk, Action::App{AppVerb::quit, "Zzyzx"}).message, "That app is not running.");
    EXPECT_EQ(act(desk, Action::App{AppVerb::quit, "Mail"}).message,
              "That control is outside the app selected for Vudo & Ravod.");
    EXPECT_EQ(act(desk, Action::Open{"Zzyzx"}).message, "Could not find that app.");
}

TEST(LaunchPath, LateAndRefusedActivation) {
    AppsDesk desk(deskScene());
    // The app does come forward, only later than asked. The verb has to wait a little before it
    // takes the first way for a failure.
    desk.sim->setActivationDelay("mail", 0.2);  // within the wait after one way
    const auto late = act(desk, Action::App{AppVerb::activate, "Mail"});
    EXPECT_TRUE(late.ok) << late.message;
    EXPECT_EQ(late.message, "switched to Mail");
    desk.sim->setActivationDelay("notes", 0);
    // Unlike the delay, this never ends: Notes does not come forward however it is asked.
    desk.sim->setActivationRefused("notes", true);
    const auto refused = act(desk, Action::App{AppVerb::activate, "Notes"});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Notes did not come to the front; try app activate once more, or tell the person");
    // Every way was tried, the open tool last.
    const auto calls = desk.sim->programCalls();
    ASSERT_FALSE(calls.empty());
    // The last program run is the system's open tool, given the full bundle path and not the name,
    // so it can mean no other app.
    EXPECT_EQ(calls.back().run.program, "/usr/bin/open");
    EXPECT_EQ(calls.back().run.arguments, (std::vector<std::string>{"-a", "/Applications/Notes.app"}));
}

TEST(LaunchPath, AMinimisedWindowIsRestored) {
    AppsDesk desk(deskScene());
    const auto window = desk.sim->axElement("notes.w");
    // Minimised through the accessibility interface and asserted, because the restoring would
    // prove nothing had the window never been minimised.
    ASSERT_EQ(P::desktop().accessibility().setAttributeValue(window, "AXMinimized", P::AttributeValue(true)),
              P::AXErrors::success);
    const auto result = act(desk, Action::App{AppVerb::activate, "Notes"});
    // The message names the window by its title, so the person learns that more than the app's
    // place was changed.
    EXPECT_EQ(result.message, "switched to Notes; restored its minimised window \u201cNotes\u201d");
    EXPECT_FALSE(desk.sim->window("notes.w")->minimized);
}

TEST(LaunchPath, AnAppThatQuitsRightAfterStarting) {
    AppsDesk desk(deskScene());
    const auto result = act(desk, Action::Open{"Flaky"});
    EXPECT_FALSE(result.ok);
    // The start itself succeeded; the verb has to look again afterwards to avoid saying "opened"
    // of an app already gone.
    EXPECT_EQ(result.message, "Flaky quit right after starting");
}

TEST(LaunchPath, AnAppThatTakesLongToStart) {
    AppsDesk desk(deskScene());
    const auto result = act(desk, Action::Open{"Slowpoke"});
    EXPECT_TRUE(result.ok) << result.message;
    // Five simulated seconds are still within the wait: a slow start is no failure.
    EXPECT_EQ(result.message, "opened Slowpoke");
}

TEST(LaunchPath, CancelledWhileTheWorkspaceStarts) {
    AppsDesk desk(deskScene());
    auto token = ToviCore::CancelToken::make();
    // Started on a thread of its own, and nothing in this test moves the clock on, so the launch
    // cannot finish by itself.
    auto running = AppsDesk::start([&] { return desk.actuator->perform(Action::Open{"Slowpoke"}, nullptr, token); });
    // Cancelling waits until the verb is seen waiting on the clock. Done earlier, it could stop
    // the verb before it had begun and would not test the launch.
    ASSERT_TRUE(ToviTesting::eventually([&] { return desk.clock.isWaiting(running.thread); }));
    token->cancel("test");
    // Waits for the other thread to hand over its result, which comes because the cancellation
    // ends the wait.
    const auto result = running.result.get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "stopped");
}

TEST(OpenVerb, AppsByName) {
    AppsDesk desk(deskScene());
    // The Dock's Finder, which shows no window.
    EXPECT_EQ(act(desk, Action::Open{"Finder"}).message,
              "switched to Finder; asked it to open a window, none yet; look again");
    EXPECT_EQ(act(desk, Action::Open{"notes"}).message, "switched to Notes");
    EXPECT_EQ(front(), desk.pid("notes"));
    // Opening the program itself is answered without doing anything, since it has to be running to
    // answer.
    EXPECT_EQ(act(desk, Action::Open{"Lanternfly"}).message, "Lanternfly is already open");
    const auto missing = act(desk, Action::Open{"Zzyzx Pro"});
    EXPECT_FALSE(missing.ok);
    // Only the start is compared; the names that follow depend on which apps the scene has.
    EXPECT_TRUE(missing.message.starts_with("no app called \u201cZzyzx Pro\u201d. Closest: ")) << missing.message;
}

// An app that is not running, kept in the Dock with the path its tile keeps
// (its true one unless told) and the tile's bundle identifier, if any.
ToviSim::Scene keptInTheDock(std::optional<std::string> tilePath, bool tileKnowsBundle) {
    auto scene = deskScene();
    auto& calculator = scene.addApp(ToviSim::AppSpec::make("Calculator", "com.apple.calculator", "calculator"));
    calculator.bundlePath = "/System/Applications/Calculator.app";
    calculator.running = false;
    calculator.addWindow(ToviSim::WindowSpec::make("Calculator", P::makeRect(600, 200, 240, 360), "calculator.w"));
    // Calculator has to be in the scene and have its bundle path before the Dock is made, and the
    // tiles have to exist before the loop below can change them.
    scene.addDock({"Finder", "Calculator"});
    // std::get throws if the value is not a dictionary, so a change in the shape of the Dock's
    // preferences fails loudly here.
    const auto dict = [](P::PlistValue& value) -> P::PlistDict& { return std::get<P::PlistDict>(value.value); };
    // Each tile of the kept apps is changed alike, not only Calculator's.
    for (auto& tile : std::get<P::PlistArray>(scene.preferences["com.apple.dock"]["persistent-apps"].value)) {
        auto& data = dict(dict(tile)["tile-data"]);
        // The tile keeps its path as a file URL, so the plain path is turned into one.
        if (tilePath) dict(data["file-data"])["_CFURLString"] = P::FileURLs::fileURL(*tilePath);
        if (!tileKnowsBundle) data.erase("bundle-identifier");
    }
    return scene;
}

TEST(OpenVerb, AnAppKeptInTheDockStartsFromItsBundle) {
    struct Case {
        const char* name;
        std::optional<std::string> tilePath;
        bool tileKnowsBundle;
        std::string message;
    };
    // One source is taken away at a time. With a wrong path and no bundle identifier nothing leads
    // to the app, and the workspace's own reason is passed on.
    const std::vector<Case> cases{
        {"the tile's own path", std::nullopt, true, "opened Calculator"},
        // The app moved: the bundle identifier finds where it is now.
        {"a stale path", "/Applications/Calculator.app", true, "opened Calculator"},
        {"a stale path and nothing else", "/Applications/Calculator.app", false,
         "could not open Calculator: The application \u201cCalculator.app\u201d could not be found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppsDesk desk(keptInTheDock(c.tilePath, c.tileKnowsBundle));
        const auto result = act(desk, Action::Open{"Calculator"});
        EXPECT_EQ(result.message, c.message);
        // The result has to agree with the workspace in either case: ok if the app runs, and not
        // ok if it does not.
        EXPECT_EQ(result.ok, runs("com.apple.calculator"));
    }
}

struct TempHome {
    // The process identifier is part of the name, so test programs running at the same time do not
    // share a folder.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("tovi-apps-" + std::to_string(::getpid()));
    TempHome() {
        std::filesystem::create_directories(root / "Downloads");
        std::filesystem::create_directories(root / "Documents");
        // The stream is a temporary, so the file is written and closed by the end of the
        // statement.
        std::ofstream(root / "Documents" / "notes.txt") << "hello";
        std::ofstream(root / "run.sh") << "echo hi";
        P::Files::overrideFolder(P::Files::Folder::home, root);
    }
    // The override is lifted before the folder is removed, so the home folder never points at
    // something already gone.
    ~TempHome() {
        P::Files::overrideFolder(P::Files::Folder::home, std::nullopt);
        std::filesystem::remove_all(root);
    }
};

// The workspace's own answer when the simulated desktop cannot open a file
// in any app yet: the verb passes it on as "could not open …".
bool openedOrSaidWhy(const ToviCore::ActionResult& result, const std::string& path) {
    // Both outcomes are tied to the full path, so a file found in the wrong place fails whichever
    // of them occurs.
    return result.ok ? result.message == "opened " + path : result.message.starts_with("could not open " + path + ": ");
}

TEST(OpenVerb, FilesAndHomeFolders) {
    // Declared first and so destroyed last, after the desk that works in this folder.
    TempHome home;
    std::ofstream(home.root / "Documents" / "Quarterly report.txt") << "Draft";
    auto scene = deskScene();
    // The simulated desktop has to have the same home as the override, or the two would disagree
    // on what "~" means.
    scene.home = home.root.string();
    ToviSim::Library::addTextEditor(scene);
    AppsDesk desk(scene);
    const std::string root = home.root.string();
    const std::string report = root + "/Documents/Quarterly report.txt";
    const auto file = act(desk, Action::Open{"~/Documents/Quarterly report.txt"});
    EXPECT_TRUE(file.ok) << file.message;
    EXPECT_EQ(file.message, "opened " + report);
    EXPECT_EQ(front(), desk.sim->pidOf("textedit"));
    // A bare file name with no folder: the verb looks in the home folders and finds it in
    // Documents, although the scene also has an app called Notes.
    const auto byName = act(desk, Action::Open{"notes.txt"});
    EXPECT_TRUE(openedOrSaidWhy(byName, root + "/Documents/notes.txt")) << byName.message;
    // The answer shows the path with "~" written out, so it is clear where the verb looked.
    EXPECT_EQ(act(desk, Action::Open{"~/gone.txt"}).message, "nothing at " + root + "/gone.txt");
    EXPECT_EQ(act(desk, Action::Open{root + "/run.sh"}).message,
              "run.sh would run a program; Lanternfly does not open it");
    const auto downloads = act(desk, Action::Open{"downloads folder"});
    EXPECT_TRUE(openedOrSaidWhy(downloads, root + "/Downloads")) << downloads.message;
    const auto urls = desk.sim->openedURLs();
    // Checked at the workspace itself, because the message may be either of the two allowed.
    EXPECT_NE(std::find(urls.begin(), urls.end(), P::FileURLs::fileURL(root + "/Downloads")), urls.end());
    // The refusal came before anything was handed on: no URL for the script ever reached the
    // workspace.
    EXPECT_EQ(std::count_if(urls.begin(), urls.end(), [](const std::string& u) { return u.ends_with("run.sh"); }), 0);
}

TEST(OpenVerb, Links) {
    auto scene = deskScene();
    ToviSim::Library::addWebBrowser(scene);
    AppsDesk desk(scene);
    // The scheme is looked at first, and this one is refused whichever app is in front.
    const auto refused = act(desk, Action::Open{"javascript:alert(1)"});
    EXPECT_EQ(refused.message, "javascript: links are never opened");
    (void)act(desk, Action::App{AppVerb::activate, "Safari"});
    const auto inFront = act(desk, Action::Open{"https://example.com/a b"});
    EXPECT_TRUE(inFront.ok) << inFront.message;
    // Safari was brought to the front just before, so the link goes to it and the message says so.
    // The address is repeated as it was asked for, space included.
    EXPECT_EQ(inFront.message, "opened https://example.com/a b in Safari");
    EXPECT_EQ(act(desk, Action::Open{"example.com"}).message, "opened https://example.com in Safari");
    (void)act(desk, Action::App{AppVerb::activate, "Mail"});
    const auto byDefault = act(desk, Action::Open{"https://example.org"});
    // With Mail in front no browser is there to take the link, so it goes to the default app and
    // the message names none.
    EXPECT_EQ(byDefault.message, "opened https://example.org");
}

}  // namespace
}  // namespace ToviAct
