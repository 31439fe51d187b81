// The workspace of the X display: which entry a window's app is, and on an
// X stage of the test's own (Xvfb, openbox, a session and accessibility
// bus) the running apps as their entries name them, the one in front,
// bringing forward, hiding, quitting and force quitting them, launching
// through GIO, opening files by the default applications lists, the
// notifications, and the faults: Exec lines a shell would read, broken
// entries, an app that never shows a window or will not close, a pid that
// another process took, titles and classes that are no UTF-8.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Linux/GioLaunch.h"
#include "ToviPlatform/Linux/XWorkspace.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestApps.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

namespace fs = std::filesystem;
using Testing::TestApp;
using Testing::TestAppSpec;
using ToviTesting::eventually;

// Builds the least an entry needs for matching: an id, a name equal to it, a window class that may
// be empty, and one argument standing for the program.
DesktopEntry entryOf(std::string id, std::string startupWMClass = {}, std::string exec = "app") {
    DesktopEntry e;
    e.id = std::move(id);
    // Copied from the field, not from the parameter, which the line above has moved from.
    e.name = e.id;
    e.startupWMClass = std::move(startupWMClass);
    e.arguments = {{std::move(exec), false}};
    return e;
}

TEST(WindowOwners, TheEntryIsFoundByTheMostTellingSignFirst) {
    // The signs are spread over the entries on purpose: two have a StartupWMClass, three leave it
    // empty, and the programs are given both as bare names and as full paths.
    const std::vector<DesktopEntry> entries = {
        entryOf("debian-xterm", "XTerm", "xterm"), entryOf("org.xfce.mousepad", "", "mousepad"),
        entryOf("chromium", "chromium", "/usr/bin/chromium"), entryOf("org.example.Notes", "", "notes-app"),
        entryOf("firefox-esr", "", "/usr/lib/firefox-esr/firefox-esr")};
    // Signs a row leaves out stay empty, and an id of nullopt means that no entry may be found.
    struct Case {
        WindowOwner owner;
        std::optional<std::string> id;
    };
    // Most rows rest on one sign. "notes" equals neither a whole id nor a program, just the last
    // part of org.example.Notes in another case. /opt/bin/notes-app meets Exec notes-app by its
    // file name, though the folders differ. In the last row an appId no entry has must not end the
    // search: the class XTerm still leads to debian-xterm.
    for (const Case& c : std::vector<Case>{
             {{.appId = "org.xfce.mousepad", .instance = "mousepad", .className = "Mousepad"}, "org.xfce.mousepad"},
             {{.instance = "xterm", .className = "XTerm"}, "debian-xterm"},
             {{.instance = "chromium", .className = "Chromium"}, "chromium"},
             {{.instance = "notes", .className = "Notes"}, "org.example.Notes"},
             {{.instance = "Navigator", .className = "firefox-esr"}, "firefox-esr"},
             {{.instance = "x", .className = "Y", .executable = "/opt/bin/notes-app"}, "org.example.Notes"},
             {{.processName = "mousepad"}, "org.xfce.mousepad"},
             {{.instance = "nobody", .className = "Nobody", .executable = "/usr/bin/nobody"}, std::nullopt},
             {{.appId = "org.example.other", .instance = "xterm", .className = "XTerm"}, "debian-xterm"},
         }) {
        const auto* found = entryFor(c.owner, entries);
        // Both sides are optionals, so a row that expects no entry is compared like the others and
        // a null result is not dereferenced.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.owner.instance << c.owner.appId;
    }
}

// Names that a bundle knows get their CFBundle keys, with the program taken from the entry's first
// argument. What a bundle has no key for keeps the desktop entry's own key, and lists become plist
// arrays in their order.
TEST(WindowOwners, AnEntryGivesTheBundleInfoOfItsApp) {
    DesktopEntry e = entryOf("org.xfce.mousepad", "", "mousepad");
    e.name = "Mousepad";
    e.genericName = "Text Editor";
    e.keywords = {"text", "editor"};
    e.categories = {"Utility", "TextEditor"};
    const auto info = bundleInfoOf(e);
    EXPECT_EQ(info.at("CFBundleName"), PlistValue("Mousepad"));
    EXPECT_EQ(info.at("CFBundleIdentifier"), PlistValue("org.xfce.mousepad"));
    EXPECT_EQ(info.at("CFBundlePackageType"), PlistValue("APPL"));
    EXPECT_EQ(info.at("CFBundleExecutable"), PlistValue("mousepad"));
    EXPECT_EQ(info.at("GenericName"), PlistValue("Text Editor"));
    EXPECT_EQ(info.at("Keywords"), PlistValue(PlistArray{PlistValue("text"), PlistValue("editor")}));
    EXPECT_EQ(info.at("Categories"), PlistValue(PlistArray{PlistValue("Utility"), PlistValue("TextEditor")}));
}

// --- On the X stage -----------------------------------------------------------

// What the workspace told, kept for the test.
struct Heard {
    // Guards told: observers append to it while the test body polls has(), and these may be
    // different threads.
    std::mutex lock;
    std::vector<std::pair<std::string, RunningApplication>> told;
    // Looks through everything told since open(), so a notification that came before the call
    // still counts. It says that one came, not how often or in which order.
    [[nodiscard]] bool has(std::string_view notification, pid_t32 pid) {
        std::lock_guard<std::mutex> guard(lock);
        return std::any_of(told.begin(), told.end(),
                           [&](const auto& t) { return t.first == notification && t.second.pid == pid; });
    }
};

// A test first writes its entries, then calls open(), then starts its windows or launches through
// the workspace. open() is left to the test because the choices differ and because most tests need
// their entry files in place before the workspace reads them.
class XWorkspaceOnTheStage : public Testing::AppsOnTheStage {
protected:
    void SetUp() override {
        AppsOnTheStage::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to look for
        // itself before it uses the stage.
        if (IsSkipped()) return;
        bin = stage->scratch() / "bin";
        fs::create_directories(bin);
    }
    // Lets go of the workspace first, then ends what was launched. The handle is opened before the
    // facts are read, and the kill goes out just when the start ticks equal those recorded at the
    // launch: a pid that has passed to another process since then has other ticks and is left
    // alone. After a skipped SetUp both members are empty and nothing happens.
    void TearDown() override {
        workspace.reset();
        // The apps the workspace started are the test's to end: each the very process it started.
        for (const auto& [pid, ticks] : started)
            if (const auto handle = ProcessHandle::open(pid))
                if (const auto facts = processFacts(pid); facts && facts->startTicks == ticks)
                    (void)handle->signal(SIGKILL);
    }
    // Opens the workspace on the stage's display and keeps it in the fixture, so tests may ignore
    // the result. A test that passes its own choices sets just the fields it cares about, such as
    // launchSeconds or facts.
    std::shared_ptr<XWorkspace> open(XWorkspaceChoices choices = {}) {
        // The test's folder stands before the machine's, and languages and desktops are given as
        // empty lists to keep names and listings the same whatever session runs the test. Watching
        // is off here; the one test that needs it brings its own DesktopApps.
        if (!choices.apps)
            choices.apps = std::make_shared<DesktopApps>(
                DesktopApps::Choices{.folders = std::vector<fs::path>{applications, "/usr/share/applications"},
                                     .languages = std::vector<std::string>{},
                                     .currentDesktops = std::vector<std::string>{},
                                     .watch = false});
        choices.display = stage->display();
        std::string why;
        workspace = XWorkspace::open(std::move(choices), &why);
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns one. The check for null below is needed for the same reason: the function
        // goes on after a failure.
        EXPECT_TRUE(workspace) << why;
        if (workspace)
            for (const auto* name :
                 {WorkspaceNotification::didLaunchApplication.data(),
                  WorkspaceNotification::didTerminateApplication.data(),
                  WorkspaceNotification::didActivateApplication.data(),
                  WorkspaceNotification::didHideApplication.data(), WorkspaceNotification::didUnhideApplication.data()})
                workspace->addObserver(name, [heard = heard, name = std::string(name)](const RunningApplication& a) {
                    std::lock_guard<std::mutex> guard(heard->lock);
                    heard->told.emplace_back(name, a);
                });
        return workspace;
    }
    // Writes the entry's group header and Type, so a body starts with its own keys. The stream is
    // a temporary, flushed and closed at the end of its statement, so the file is complete on
    // return. The same id written again replaces the earlier file.
    fs::path entry(const std::string& id, const std::string& body) {
        const auto path = applications / (id + ".desktop");
        std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << body;
        return path;
    }
    // A program of the test's own: a shell script.
    fs::path script(const std::string& name, const std::string& body) {
        const auto path = bin / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        // A new file has no execute bit, and without it the script could not be started. The
        // stream above is already closed by now, which matters too: Linux can refuse to run a file
        // that is still open for writing.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // Needs open() first: until then workspace is null.
    std::optional<RunningApplication> app(pid_t32 pid) { return workspace->runningApplication(pid); }
    // Turns an open that answers by callback into a call that waits. Returns nullopt when no
    // answer came in the bounded time, which is not the same as an answer that carries an error;
    // tests assert the first before they look at the second.
    std::optional<OpenOutcome> answerOf(const std::function<void(OpenCompletion)>& start) {
        // Shared with the callback because the answer may come after this function has stopped
        // waiting and returned.
        auto answer = std::make_shared<std::promise<OpenOutcome>>();
        auto once = std::make_shared<std::atomic<bool>>(false);
        auto future = answer->get_future();
        start([answer, once](OpenOutcome o) {
            // A second set_value on a promise throws, so just the first answer is passed on and
            // later ones are dropped.
            if (!once->exchange(true)) answer->set_value(std::move(o));
        });
        if (!ToviTesting::settles(future)) return std::nullopt;
        auto outcome = future.get();
        // Recorded for TearDown. A process that has already ended has no facts and needs no
        // ending; the start ticks are kept with the pid because the number alone may be given out
        // again.
        if (outcome.pid)
            if (const auto facts = processFacts(*outcome.pid)) started.emplace_back(*outcome.pid, facts->startTicks);
        return outcome;
    }
    std::optional<OpenOutcome> launch(const fs::path& path) {
        return answerOf([&](OpenCompletion done) { workspace->openApplication(path.string(), {}, done); });
    }
    // Without a second argument the workspace picks the application by the file's type; with one,
    // the path of an entry, that entry is asked whatever the defaults say.
    std::optional<OpenOutcome> openFile(const fs::path& file, std::optional<fs::path> with = std::nullopt) {
        return answerOf([&](OpenCompletion done) {
            workspace->openURLs({FileURLs::fileURL(file.string())}, with ? std::optional(with->string()) : std::nullopt,
                                {}, done);
        });
    }

    fs::path bin;
    // Null until open(), and again from the start of TearDown.
    std::shared_ptr<XWorkspace> workspace;
    // Made anew with each test's fixture, so no notification carries over from one test to the
    // next.
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    // Pid and start ticks, which together tell one process from a later one with the same number.
    // An app that is opened twice while it runs stands here twice.
    std::vector<std::pair<pid_t32, std::uint64_t>> started;
};

TEST_F(XWorkspaceOnTheStage, TheAppsOfWindowsAreNamedByTheirEntriesOrElseTheirClass) {
    // The window's class is the link to this entry: the Exec program is not what the test app
    // runs, so a match cannot come from the executable.
    const auto path = entry("org.lanternfly.editor",
                            "Name=Editor\nExec=/usr/bin/lanternfly-editor\nStartupWMClass=Tovieditor\n"
                            "Categories=Utility;TextEditor;\n");
    open();
    TestApp editor(*stage, {.title = "Notes.txt", .instance = "tovieditor", .className = "Tovieditor"});
    TestApp stranger(*stage, {.title = "Stranger", .instance = "stranger", .className = "Stranger", .x = 500});
    TestApp panel(*stage, {.title = "Panel",
                           .instance = "panel",
                           .className = "Panel",
                           .types = {"_NET_WM_WINDOW_TYPE_DOCK"},
                           .y = 0,
                           .height = 30});
    // The windows are made by other processes and noticed in their own time, so all three are
    // awaited before the reads below, which dereference the results.
    ASSERT_TRUE(eventually([&] { return app(editor.pid()) && app(stranger.pid()) && app(panel.pid()); }));
    const auto e = *app(editor.pid());
    EXPECT_EQ(e.bundleIdentifier, "org.lanternfly.editor");
    EXPECT_EQ(e.localizedName, "Editor");
    EXPECT_EQ(e.bundlePath, path.string());
    // The closing semicolon of the Categories line ends the last item and must not add an empty
    // third one.
    EXPECT_EQ(e.categories, (std::vector<std::string>{"Utility", "TextEditor"}));
    // The path is the running process's own, not the entry's Exec, which names
    // /usr/bin/lanternfly-editor.
    EXPECT_EQ(e.executablePath, "/usr/bin/sleep");
    EXPECT_EQ(e.activationPolicy, ActivationPolicy::regular);
    EXPECT_FALSE(e.hidden || e.terminated);
    ASSERT_TRUE(e.launchDate);
    // A wide margin of two minutes: it catches a start time counted from the wrong origin, such as
    // boot instead of 1970, without failing on a slow machine.
    EXPECT_NEAR(e.launchDate->secondsSince1970, systemNow().secondsSince1970, 120);
    const auto s = *app(stranger.pid());
    EXPECT_EQ(s.bundleIdentifier, "stranger") << "no entry: the class's instance";
    EXPECT_EQ(s.localizedName, "Stranger") << "and the class's name";
    EXPECT_EQ(s.bundlePath, std::nullopt);
    EXPECT_TRUE(s.categories.empty());
    EXPECT_EQ(app(panel.pid())->activationPolicy, ActivationPolicy::accessory) << "no ordinary window";
    EXPECT_EQ(workspace->runningApplications("org.lanternfly.editor").size(), 1u);
    const auto all = workspace->runningApplications();
    // Two apps with the same start time pass in either order, as is_sorted objects just to a later
    // date standing before an earlier one.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.launchDate < b.launchDate;
    })) << "in the order they started";
}

TEST_F(XWorkspaceOnTheStage, ANonUTF8ClassAndTitleAreReadAsSafeText) {
    open();
    // The byte e9 is é in ISO 8859-1 but an incomplete sequence in UTF-8, where é is c3 a9. The
    // bytes ff and fe occur nowhere in UTF-8, so the title checks that such a window still gets
    // its app listed.
    TestApp odd(*stage, {.title = "bad \xff\xfe title", .instance = "caf\xe9", .className = "Caf\xe9"});
    ASSERT_TRUE(eventually([&] { return app(odd.pid()).has_value(); }));
    EXPECT_EQ(app(odd.pid())->localizedName, "Café") << "WM_CLASS is ISO 8859-1";
    EXPECT_EQ(app(odd.pid())->bundleIdentifier, "café");
}

TEST_F(XWorkspaceOnTheStage, TheFrontmostOwnsTheActiveWindowAndActivateBringsAnotherForward) {
    open();
    TestApp first(*stage, {.title = "First", .instance = "first", .className = "First"});
    // The first window must be known before the second is made, or the two could take the focus in
    // either order.
    ASSERT_TRUE(eventually([&] { return app(first.pid()).has_value(); }));
    TestApp second(*stage, {.title = "Second", .instance = "second", .className = "Second", .x = 600});
    ASSERT_TRUE(eventually([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->pid == second.pid();
    })) << "openbox gives a new window the focus";
    EXPECT_TRUE(app(second.pid())->active);
    EXPECT_FALSE(app(first.pid())->active);
    // True means that the request went out; the window manager moves the focus afterwards, so the
    // result is polled for and not read at once.
    ASSERT_TRUE(workspace->activate(first.pid(), ActivationOptions::none));
    EXPECT_TRUE(eventually([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->pid == first.pid();
    }));
    EXPECT_TRUE(eventually([&] { return heard->has(WorkspaceNotification::didActivateApplication, first.pid()); }));
    EXPECT_FALSE(workspace->activate(999999, ActivationOptions::none)) << "no such app";
}

TEST_F(XWorkspaceOnTheStage, HideMinimisesEveryWindowAndUnhideShowsAndBringsThemBack) {
    open();
    TestApp a(*stage, {.title = "Hidden soon", .instance = "hider", .className = "Hider"});
    // Waits for the window itself as well as for the app: an app can be known while its window is
    // not yet on the screen, and then there would be nothing to minimise.
    ASSERT_TRUE(eventually([&] { return app(a.pid()).has_value() && a.mapped(); }));
    ASSERT_TRUE(workspace->hide(a.pid()));
    EXPECT_TRUE(eventually([&] { return app(a.pid())->hidden; }));
    EXPECT_TRUE(eventually([&] { return heard->has(WorkspaceNotification::didHideApplication, a.pid()); }));
    ASSERT_TRUE(workspace->unhide(a.pid()));
    // Both halves have to hold in the same look: no longer hidden, and in front. An unhide that
    // restored the window without raising it would fail here.
    EXPECT_TRUE(eventually([&] {
        const auto now = app(a.pid());
        const auto front = workspace->frontmostApplication();
        return now && !now->hidden && front && front->pid == a.pid();
    })) << "un-minimised, then brought forward";
    EXPECT_TRUE(eventually([&] { return heard->has(WorkspaceNotification::didUnhideApplication, a.pid()); }));
}

TEST_F(XWorkspaceOnTheStage, TerminateAsksEachWindowToCloseAndAnAppThatIgnoresItStays) {
    open();
    TestApp quits(*stage, {.title = "Quits", .instance = "quits", .className = "Quits"});
    TestApp stays(*stage,
                  {.title = "Unsaved", .instance = "stays", .className = "Stays", .x = 600, .quitsWhenClosed = false});
    ASSERT_TRUE(eventually([&] { return app(quits.pid()) && app(stays.pid()); }));
    // Kept in a variable because the checks below go on asking about this pid after its process
    // has ended.
    const pid_t32 quitting = quits.pid();
    ASSERT_TRUE(workspace->terminate(quitting));
    EXPECT_TRUE(eventually([&] { return quits.closeRequests() > 0 && !app(quitting); }));
    EXPECT_TRUE(eventually([&] { return heard->has(WorkspaceNotification::didTerminateApplication, quitting); }));
    // processExists answers with an error number, as kill with signal 0 would: 0 for a process
    // that is there, ESRCH for none.
    EXPECT_EQ(workspace->processExists(quitting), ESRCH);

    ASSERT_TRUE(workspace->terminate(stays.pid())) << "the request was taken";
    // The request has to have arrived before running() means anything; asked sooner, the app would
    // be found running merely because it had not heard yet.
    ASSERT_TRUE(eventually([&] { return stays.closeRequests() > 0; }));
    EXPECT_TRUE(stays.running()) << "asking to close kills nothing";
    EXPECT_TRUE(app(stays.pid()).has_value());
    EXPECT_EQ(workspace->processExists(stays.pid()), 0);
}

TEST_F(XWorkspaceOnTheStage, ForceTerminateKillsTheAppTheLookSaw) {
    open();
    // An app that ignores a request to close, so its end below can come from the kill alone.
    TestApp stuck(*stage, {.title = "Stuck", .instance = "stuck", .className = "Stuck", .quitsWhenClosed = false});
    ASSERT_TRUE(eventually([&] { return app(stuck.pid()).has_value(); }));
    EXPECT_FALSE(workspace->forceTerminate(static_cast<pid_t32>(::getpid()))) << "never itself";
    // Pid 1 is the system's or the container's first process and has no window on this stage.
    EXPECT_FALSE(workspace->forceTerminate(1));
    ASSERT_TRUE(workspace->forceTerminate(stuck.pid()));
    EXPECT_TRUE(eventually([&] { return !stuck.running(); }));
}

// Between the look and the quit its pid went to another process: neither
// quit reaches it.
TEST_F(XWorkspaceOnTheStage, APidAnotherProcessTookIsLeftAlone) {
    // Atomic because the test body sets it while the workspace may be asking for facts on a thread
    // of its own.
    std::atomic<bool> reused{false};
    open({.facts = [&](std::int32_t pid) {
        auto facts = processFacts(pid);
        // A start time other than the one remembered is what marks a pid as reused. If the look
        // saw 5000 ticks, the quit now reads 6000 and must take the process for a stranger.
        if (facts && reused) facts->startTicks += 1000;
        return facts;
    }});
    TestApp app1(*stage, {.title = "Seen", .instance = "seen", .className = "Seen", .quitsWhenClosed = false});
    ASSERT_TRUE(eventually([&] { return app(app1.pid()).has_value(); }));
    // Turned on after the app was seen, so that the workspace remembers the true ticks and meets
    // the shifted ones at the quit. Set earlier, both reads would agree and the test would prove
    // nothing.
    reused = true;
    EXPECT_FALSE(workspace->terminate(app1.pid()));
    EXPECT_FALSE(workspace->forceTerminate(app1.pid()));
    EXPECT_FALSE(workspace->hide(app1.pid()));
    EXPECT_TRUE(app1.running());
    EXPECT_EQ(app1.closeRequests(), 0);
}

TEST_F(XWorkspaceOnTheStage, ForceTerminateSignalsOnlyAProcessOfThisUser) {
    open({.facts = [](std::int32_t pid) {
        auto facts = processFacts(pid);
        // Gives other processes a uid that differs from the user's by one, while the test's own
        // process keeps its true one.
        if (facts && pid != static_cast<std::int32_t>(::getpid())) facts->uid = ::getuid() + 1;
        return facts;
    }});
    TestApp other(*stage, {.title = "Another's", .instance = "others", .className = "Others"});
    // The app is still listed: the owner decides about the signal, not about who is seen.
    ASSERT_TRUE(eventually([&] { return app(other.pid()).has_value(); }));
    EXPECT_FALSE(workspace->forceTerminate(other.pid()));
    EXPECT_TRUE(other.running());
}

TEST_F(XWorkspaceOnTheStage, LaunchingStartsTheEntryThroughGioAndAnswersOnceItsWindowShowsInFront) {
    // xterm is told to use the class that StartupWMClass names, so the window that appears leads
    // back to this entry and not to one the machine has for xterm.
    const auto path = entry("org.lanternfly.term",
                            "Name=Launched Term\nExec=xterm -class Tovilaunched -T Launched\n"
                            "StartupWMClass=Tovilaunched\nCategories=System;TerminalEmulator;\n");
    open();
    const auto opened = launch(path);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->error, std::nullopt);
    ASSERT_TRUE(opened->pid);
    // Read without polling: the answer is due when the window shows, so app and front must already
    // be right. The notification further down is awaited, since it may be told a little later.
    const auto now = app(*opened->pid);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->bundleIdentifier, "org.lanternfly.term");
    EXPECT_EQ(now->localizedName, "Launched Term");
    EXPECT_TRUE(now->finishedLaunching);
    EXPECT_EQ(workspace->frontmostApplication()->pid, *opened->pid) << "it has come forward";
    EXPECT_TRUE(eventually([&] { return heard->has(WorkspaceNotification::didLaunchApplication, *opened->pid); }));
    // Opened again while it runs: brought forward, no second one.
    const auto again = launch(path);
    ASSERT_TRUE(again);
    // The same pid shows that the first process was reused; the count below rules out a second one
    // started beside it.
    EXPECT_EQ(again->pid, opened->pid);
    EXPECT_EQ(workspace->runningApplications("org.lanternfly.term").size(), 1u);
    ASSERT_TRUE(workspace->terminate(*opened->pid));
    EXPECT_TRUE(eventually([&] { return workspace->processExists(*opened->pid) == ESRCH; })) << "xterm closes";
}

// An app that runs one instance hands a second start's address to it and
// ends: the open is answered by the instance that shows it, not the start.
TEST_F(XWorkspaceOnTheStage, AnOpenHandedToTheRunningInstanceIsAnsweredByIt) {
    // The MimeType line makes this entry the handler of the address's scheme, and %U hands the
    // address to the program. The class with a space in it is the one by which the running window
    // is matched to the entry.
    entry("org.lanternfly.settings", std::string("Name=Settings\nExec=") + TOVI_FIXTURE_APP +
                                         " settings --launched %U\nStartupWMClass=System Settings\n"
                                         "MimeType=x-scheme-handler/x-apple.systempreferences;\n");
    // Started by the test and not through the workspace, so its pid is known apart from any answer
    // the open gives.
    FixtureApp running(*stage, FixtureStart{.scene = "settings",
                                            .arguments = {"x-apple.systempreferences:com.apple.preference.sound"}});
    open({.launchSeconds = 5});
    // The running instance has to be known first; otherwise the open could be taken for a first
    // launch.
    ASSERT_TRUE(eventually([&] { return !workspace->runningApplications("org.lanternfly.settings").empty(); }));
    const auto opened = answerOf([&](OpenCompletion done) {
        workspace->openURLs({"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
                            std::nullopt, {}, done);
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->error, std::nullopt);
    // The process started for the address is gone by now, so its pid would be of no use to the
    // caller; the one that shows the address is expected.
    EXPECT_EQ(opened->pid, running.pid());
    EXPECT_EQ(workspace->runningApplications("org.lanternfly.settings").size(), 1u);
}

// The file name goes to the program as one argument through GIO: the
// spaces, quotes and shell words in it never make a command.
TEST_F(XWorkspaceOnTheStage, AFileNameWithSpacesAndQuotesIsOneArgumentAndNeverACommand) {
    const auto record = stage->scratch() / "arguments";
    // Writes one line for each argument, so a name split at its spaces would show as several
    // lines. printf with %s prints the argument as it is, backslashes included.
    const auto program =
        script("record-args", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record.string() + "\n");
    const auto recorder =
        entry("org.lanternfly.recorder", "Name=Recorder\nExec=" + program.string() + " %f\nMimeType=text/plain;\n");
    // The recorder shows no window, so its open is answered when the launch time runs out; one
    // second keeps that wait short.
    open({.launchSeconds = 1});
    const auto documents = stage->scratch() / "home";
    // Holds what a shell would act on: quotes of both kinds, a semicolon, $( ) and backticks. The
    // commands name their files without a slash, as a file name cannot contain one.
    const auto file = documents / "it's a \"test\"; touch pwned $(touch pwned2) `touch pwned3`.txt";
    std::ofstream(file) << "text\n";
    const auto opened = openFile(file, recorder);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->error, std::nullopt);
    // The script's redirection creates the file empty before the loop writes to it, so being there
    // is not enough.
    ASSERT_TRUE(eventually([&] { return fs::exists(record) && !fs::is_empty(record); }));
    // Some text in the file does not mean that all of it is there; once the program has ended,
    // nothing more can be written.
    ASSERT_TRUE(eventually([&] { return opened->pid && workspace->processExists(*opened->pid) == ESRCH; }));
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{file.string()});
    // A relative touch lands in the working directory of whatever ran it, so the likely ones are
    // looked at: the document's folder, the scratch folder and the test's own.
    for (const auto* made : {"pwned", "pwned2", "pwned3"})
        for (const auto& folder : {documents, stage->scratch(), fs::current_path()})
            EXPECT_FALSE(fs::exists(folder / made)) << folder / made;
}

TEST_F(XWorkspaceOnTheStage, AnExecLineAShellWouldReadIsRefusedAndRunsNothing) {
    const auto marker = stage->scratch() / "ran";
    open();
    // One line for each way to smuggle in a second command: a semicolon, $( ), backticks and &&.
    // The programs have full paths, so one that ran would really leave the marker.
    for (const std::string& exec :
         {"/usr/bin/touch " + marker.string() + "; /usr/bin/touch " + marker.string(),
          "/usr/bin/echo $(/usr/bin/touch " + marker.string() + ")",
          "/usr/bin/echo `/usr/bin/touch " + marker.string() + "`", "/usr/bin/touch " + marker.string() + " && true"}) {
        SCOPED_TRACE(exec);
        // Writes over the same entry file each turn, so the launch has to judge what the file says
        // now.
        const auto path = entry("org.lanternfly.shelly", "Name=Shelly\nExec=" + exec + "\n");
        const auto opened = launch(path);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->error);
        EXPECT_NE(opened->error->find("the Exec line has"), std::string::npos) << *opened->error;
        EXPECT_EQ(opened->pid, std::nullopt);
        EXPECT_FALSE(fs::exists(marker));
    }
}

TEST_F(XWorkspaceOnTheStage, ABrokenOrUnreadableEntryCannotBeOpened) {
    // The last line is neither a group header, a comment nor a key with a value, so the file
    // breaks the format although its Name and Exec are in order.
    const auto broken = applications / "broken.desktop";
    std::ofstream(broken) << "[Desktop Entry]\nName=Broken\nExec=xterm\nthis line is nothing\n";
    const auto folder = stage->scratch() / "a-folder";
    fs::create_directories(folder);
    const auto unreadable = applications / "unreadable.desktop";
    // A link to a folder exists under the right name yet cannot be read as a file. Taking away the
    // read permission would not do when the tests run as root, who may read regardless.
    fs::create_symlink(folder, unreadable);
    open();
    for (const auto& path : {broken, unreadable, applications / "missing.desktop"}) {
        SCOPED_TRACE(path.string());
        const auto opened = launch(path);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->error);
        // The error has to name the file at fault, for example "missing.desktop", so that the user
        // can tell which entry is meant.
        EXPECT_NE(opened->error->find(path.filename().string()), std::string::npos) << *opened->error;
        EXPECT_EQ(opened->pid, std::nullopt);
    }
    const auto installed = workspace->installedApplications();
    EXPECT_TRUE(std::none_of(installed.begin(), installed.end(),
                             [&](const InstalledApplication& a) { return a.path == broken.string(); }));
}

// An app that never maps a window is answered after the launch time with
// its process, running and not yet finished launching.
TEST_F(XWorkspaceOnTheStage, AnAppThatNeverShowsAWindowIsAnsweredAfterTheLaunchTime) {
    // Sleeps far longer than the test lasts, so the process is still there for the checks;
    // TearDown ends it.
    const auto path = entry("org.lanternfly.quiet", "Name=Quiet\nExec=/bin/sleep 600\n");
    open({.launchSeconds = 1});
    const auto opened = launch(path);
    ASSERT_TRUE(opened);
    // Showing no window is not a failure: the process runs, and the caller gets its pid.
    EXPECT_EQ(opened->error, std::nullopt);
    ASSERT_TRUE(opened->pid);
    const auto now = app(*opened->pid);
    ASSERT_TRUE(now) << "the workspace started it: it runs";
    EXPECT_EQ(now->bundleIdentifier, "org.lanternfly.quiet");
    EXPECT_EQ(now->activationPolicy, ActivationPolicy::regular);
    EXPECT_FALSE(now->finishedLaunching);
    // With no app in front a default RunningApplication stands in, so the comparison works without
    // dereferencing an empty optional.
    EXPECT_NE(workspace->frontmostApplication().value_or(RunningApplication{}).pid, *opened->pid);
    EXPECT_FALSE(workspace->activate(*opened->pid, ActivationOptions::none)) << "no window to bring forward";
}

TEST_F(XWorkspaceOnTheStage, FilesOpenInTheDefaultApplicationOfTheirType) {
    const auto program = script("quiet", "exit 0\n");
    const auto first =
        entry("org.lanternfly.first", "Name=First\nExec=" + program.string() + " %f\nMimeType=text/plain;\n");
    const auto chosen =
        entry("org.lanternfly.chosen", "Name=Chosen\nExec=" + program.string() + " %f\nMimeType=text/plain;\n");
    const auto pictures =
        entry("org.lanternfly.pictures", "Name=Pictures\nExec=" + program.string() + " %f\nMimeType=image/png;\n");
    // Has to be written before open(). Two entries claim text/plain, and this list alone decides
    // between them.
    std::ofstream(stage->scratch() / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/plain=org.lanternfly.chosen.desktop\n";
    open({.launchSeconds = 1});
    const auto home = stage->scratch() / "home";
    std::ofstream(home / "Notes.txt") << "alpha\n";
    std::ofstream(home / "today.log") << "started\n";
    // The length is given so that the string holds exactly these bytes. Neither they nor the
    // suffix point to a type that an entry here handles.
    std::ofstream(home / "odd.lanternfly-unknown") << std::string("\x01\x02\x03\xff", 4);
    std::ofstream(home / "photo.png") << std::string("\x89PNG\r\n\x1a\n", 8);
    const auto handler = [&](const std::string& name) {
        return workspace->applicationPathToOpen(FileURLs::fileURL((home / name).string()));
    };
    EXPECT_EQ(handler("Notes.txt"), chosen.string()) << "the list's default before the first entry";
    // The handler claims text/plain and not the log's own type, so the search has to go on to the
    // type that a log is a kind of.
    EXPECT_EQ(handler("today.log"), chosen.string()) << "a log is a kind of text";
    // No list names a default for image/png, so an entry that claims the type is taken.
    EXPECT_EQ(handler("photo.png"), pictures.string());
    EXPECT_EQ(handler("odd.lanternfly-unknown"), std::nullopt);
    (void)first;

    const auto none = openFile(home / "odd.lanternfly-unknown");
    ASSERT_TRUE(none && none->error);
    EXPECT_EQ(*none->error, "There is no application set to open the document “odd.lanternfly-unknown”.");
    // First is named outright and claims just text/plain, so the open is refused with its name in
    // the message; it is not passed on to Pictures, which could show the file.
    const auto refused = openFile(home / "photo.png", first);
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(*refused->error,
              "The document “photo.png” could not be opened. First cannot open files in the “png” format.");
    // The missing file is reported as missing although its suffix has a default application.
    const auto missing = openFile(home / "gone.txt");
    ASSERT_TRUE(missing && missing->error);
    EXPECT_EQ(*missing->error, "The file “gone.txt” couldn’t be opened because there is no such file.");
    const auto opened = openFile(home / "Notes.txt");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->error, std::nullopt);
}

// A file named as a picture that holds words is refused before any app starts for it.
TEST_F(XWorkspaceOnTheStage, AFileWhoseBytesBelieItsNameIsRefused) {
    const auto ran = stage->scratch() / "ran";
    const auto program = script("marks", "touch " + ran.string() + "\n");
    entry("org.lanternfly.pictures", "Name=Pictures\nExec=" + program.string() + " %f\nMimeType=image/png;\n");
    std::ofstream(stage->scratch() / "config" / "mimeapps.list")
        << "[Default Applications]\nimage/png=org.lanternfly.pictures.desktop\n";
    open({.launchSeconds = 1});
    const auto home = stage->scratch() / "home";
    std::ofstream(home / "broken.png") << "not a picture";
    // Creates a file of no bytes, which has nothing in it to contradict its name and is therefore
    // opened below.
    std::ofstream(home / "empty.png");
    std::ofstream(home / "photo.png") << std::string("\x89PNG\r\n\x1a\n", 8);
    const auto refused = openFile(home / "broken.png");
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(*refused->error,
              "The file “broken.png” could not be opened. It may be damaged or use a file format that Pictures "
              "doesn’t recognize.");
    // Checked before the loop, because the good files run the same script and will create the
    // marker.
    EXPECT_FALSE(std::filesystem::exists(ran));
    for (const char* name : {"photo.png", "empty.png"}) {
        SCOPED_TRACE(name);
        const auto opened = openFile(home / name);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->error, std::nullopt);
    }
    // Text of any kind is text, whatever its bytes.
    EXPECT_TRUE(contentFitsType((home / "broken.png").string(), "text/plain"));
    // The same bytes against a type with a signature of its own: a PNG starts with eight fixed
    // bytes, and "not a picture" does not.
    EXPECT_FALSE(contentFitsType((home / "broken.png").string(), "image/png"));
}

TEST_F(XWorkspaceOnTheStage, InstalledAppsAreTheShownEntriesAsBundles) {
    const auto path = entry("org.lanternfly.listed",
                            "Name=Listed\nGenericName=Lister\nExec=/bin/true\n"
                            "Keywords=list;items;\nCategories=Office;\n");
    // NoDisplay takes the entry out of the listing, and by the last check below it cannot be found
    // by its id either.
    entry("org.lanternfly.unlisted", "Name=Unlisted\nExec=/bin/true\nNoDisplay=true\n");
    open();
    const auto installed = workspace->installedApplications();
    // Looked up by path, as the machine's own applications are in the list too and their number is
    // not known.
    const auto listed = std::find_if(installed.begin(), installed.end(),
                                     [&](const InstalledApplication& a) { return a.path == path.string(); });
    ASSERT_NE(listed, installed.end());
    EXPECT_EQ(listed->info->at("CFBundleName"), PlistValue("Listed"));
    EXPECT_EQ(listed->info->at("GenericName"), PlistValue("Lister"));
    EXPECT_EQ(workspace->bundleInfo(path.string()), listed->info);
    EXPECT_EQ(workspace->applicationPath("org.lanternfly.listed"), path.string());
    EXPECT_EQ(workspace->applicationPath("org.lanternfly.unlisted"), std::nullopt);
}

// An app put on the machine is listed, and told, as soon as its entry is there.
TEST_F(XWorkspaceOnTheStage, AnAppPutOnTheMachineIsToldOfAndListed) {
    // Watches the test's folder alone, so an application installed on the machine meanwhile cannot
    // set off the notification.
    open({.apps = std::make_shared<DesktopApps>(DesktopApps::Choices{.folders = std::vector<fs::path>{applications},
                                                                     .languages = std::vector<std::string>{},
                                                                     .currentDesktops = std::vector<std::string>{},
                                                                     .watch = true})});
    // Held by the observer too: the workspace, and its watch thread, outlive this body.
    const auto told = std::make_shared<std::atomic<int>>(0);
    workspace->addObserver(WorkspaceNotification::didChangeInstalledApplications,
                           [told](const RunningApplication&) { ++*told; });
    const auto path = entry("org.lanternfly.new", "Name=New App\nExec=/bin/true\n");
    // Waits for both, as either without the other would leave a listening user interface wrong:
    // told with a stale list, or a new list that nobody reads.
    EXPECT_TRUE(eventually([&] { return told->load() > 0 && workspace->applicationPath("org.lanternfly.new"); }));
    EXPECT_EQ(workspace->applicationPath("org.lanternfly.new"), path.string());
    fs::remove(path);
    EXPECT_TRUE(eventually([&] { return !workspace->applicationPath("org.lanternfly.new"); }));
}

TEST_F(XWorkspaceOnTheStage, AnAppOnTheAccessibilityBusRunsWithoutAWindow) {
    FixtureApp fixture(*stage, "other");
    // The window is closed before the workspace opens, so the workspace cannot have learnt of the
    // app through a window; the accessibility bus is what is left.
    ASSERT_EQ(fixture.ask("close Other"), "closed");
    open();
    ASSERT_TRUE(eventually([&] { return app(fixture.pid()).has_value(); }));
    EXPECT_EQ(app(fixture.pid())->activationPolicy, ActivationPolicy::accessory);
    EXPECT_FALSE(workspace->terminate(fixture.pid())) << "no window to close";
}

// The real apps this machine has, as their own entries name them.
TEST_F(XWorkspaceOnTheStage, XtermAndMousepadAreNamedByTheirDebianEntries) {
    const fs::path xterm = "/usr/share/applications/debian-xterm.desktop";
    const fs::path mousepad = "/usr/share/applications/org.xfce.mousepad.desktop";
    if (!fs::exists(xterm) || !fs::exists(mousepad))
        GTEST_SKIP()
            << "xterm and Mousepad are not installed (Debian's xterm and mousepad, which scripts/setup installs)";
    open();
    // The answer comes with the window, so the app can be read straight away. The ids, names and
    // categories expected below are those of the installed packages' entries and change if the
    // packages change theirs.
    const auto term = launch(xterm);
    ASSERT_TRUE(term && term->pid) << (term && term->error ? *term->error : "no answer");
    EXPECT_EQ(app(*term->pid)->bundleIdentifier, "debian-xterm");
    EXPECT_EQ(app(*term->pid)->localizedName, "XTerm");
    EXPECT_EQ(app(*term->pid)->categories, (std::vector<std::string>{"System", "TerminalEmulator"}));
    const auto notes = stage->scratch() / "home" / "Notes.txt";
    std::ofstream(notes) << "alpha\n";
    // Names the entry outright, so that the machine's own default for text files plays no part.
    const auto editor = openFile(notes, mousepad);
    ASSERT_TRUE(editor && editor->pid) << (editor && editor->error ? *editor->error : "no answer");
    EXPECT_EQ(app(*editor->pid)->bundleIdentifier, "org.xfce.mousepad");
    EXPECT_EQ(app(*editor->pid)->localizedName, "Mousepad");
    // The editor came second and must stand in front of the terminal opened before it.
    EXPECT_EQ(workspace->frontmostApplication()->pid, *editor->pid);
    EXPECT_EQ(app(*editor->pid)->categories, (std::vector<std::string>{"Utility", "TextEditor", "GTK"}));
}

}  // namespace
}  // namespace ToviPlatform::Linux
