// The macOS programs as this host serves them, on an X stage of the test's
// own: open through the workspace, mdfind over the installed apps' names,
// screencapture as a PNG file, pmset putting the display to sleep unless
// logind's idle inhibitor holds it; AppleScript, Shortcuts and Mission
// Control are missing here.
#include <gtest/gtest.h>
#include <xcb/screensaver.h>

#include <filesystem>
#include <fstream>

#include "ToviPlatform/Linux/HostPrograms.h"
#include "ToviPlatform/Linux/XScreenCapture.h"
#include "ToviPlatform/Linux/XWindows.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestApps.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/CancelToken.h"

namespace ToviPlatform::Linux {
namespace {

namespace fs = std::filesystem;
using ToviTesting::eventually;

// Checks the choice of an idle inhibitor on plain values, then runs the served programs on a stage
// and compares their outcomes and side effects. Each stage test calls make() first, which builds
// the workspace and the programs over it; entry() and run() use those objects and would
// dereference nothing without it. Desktop entries written by entry() reach the programs through
// the shared workspace's catalogue. Results are read back as exit status and text, and also as
// running apps, a written file or the X screen saver's state.
TEST(HostPrograms, TheDisplayIsKeptAwakeByAnIdleInhibitorThatBlocks) {
    const Inhibitor video{.what = "idle:sleep", .who = "Videos", .why = "Playing", .mode = "block"};
    const Inhibitor delay{.what = "idle", .who = "Player", .why = "Paused", .mode = "delay"};
    const Inhibitor shutdown{.what = "shutdown", .who = "Updater", .why = "Updating", .mode = "block"};
    // Shutdown blocks but does not cover idle, and delay covers idle but does not block. Video is
    // chosen because its colon-separated list "idle:sleep" contains idle and its mode is block,
    // though it stands last.
    EXPECT_EQ(idleBlocker({shutdown, delay, video}), video);
    EXPECT_EQ(idleBlocker({shutdown, delay}), std::nullopt);
    EXPECT_EQ(idleBlocker({}), std::nullopt);
}

class HostProgramsOnTheStage : public Testing::AppsOnTheStage {
protected:
    void SetUp() override {
        AppsOnTheStage::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the next
        // line would go on to use a stage that may not stand.
        if (IsSkipped()) return;
        home = stage->scratch() / "home";
    }
    // Builds the workspace and the programs for one test. By default the inhibitor source answers
    // with an empty list, which is a successful reading of no inhibitors and differs from an empty
    // optional. A test that needs an inhibitor passes its own source.
    void make(std::function<std::optional<std::vector<Inhibitor>>()> inhibitors = [] {
        return std::optional<std::vector<Inhibitor>>(std::vector<Inhibitor>{});
    }) {
        // The catalogue is confined to the stage's applications folder, so the machine's installed
        // apps cannot change a search result. Languages and desktops are given as empty lists, and
        // watching is off, which is why entry() rescans by hand.
        auto apps = std::make_shared<DesktopApps>(DesktopApps::Choices{.folders = std::vector<fs::path>{applications},
                                                                       .languages = std::vector<std::string>{},
                                                                       .currentDesktops = std::vector<std::string>{},
                                                                       .watch = false});
        std::string why;
        workspace = XWorkspace::open({.display = stage->display(), .apps = apps, .launchSeconds = 1}, &why);
        ASSERT_TRUE(workspace) << why;
        programs.emplace(HostProgramsParts{
            .workspace = workspace,
            .capture = XScreenCapture::open(stage->display(), std::make_shared<SystemTimebase>(), &why),
            .windows = XWindows::open(stage->display(), &why),
            .display = stage->display(),
            .inhibitors = std::move(inhibitors)});
    }
    // Runs a program in the home folder, so relative paths in the arguments resolve there. An
    // empty optional means the program is not served; that fails the test and yields status -2,
    // which matches none of the statuses expected below.
    ProgramOutcome run(std::string_view program, std::vector<std::string> arguments) {
        auto outcome = programs->run({.program = std::string(program),
                                      .arguments = std::move(arguments),
                                      .timeoutSeconds = 30,
                                      .workingDirectory = home.string()});
        EXPECT_TRUE(outcome) << program;
        return outcome.value_or(ProgramOutcome{.exitStatus = -2});
    }
    void entry(const std::string& id, const std::string& body) {
        // The stream is a temporary that closes at the end of this statement, so the entry is
        // fully on disk before the rescan reads it.
        std::ofstream(applications / (id + ".desktop")) << "[Desktop Entry]\nType=Application\n" << body;
        workspace->apps()->rescan();
    }
    // Asks the X server afresh on a connection of its own at each call. A missing reply counts as
    // off. The reply is allocated by xcb and belongs to the caller, so the state is copied out
    // before it is freed.
    bool screenSaverOn() {
        auto x = XConnection::open(stage->display());
        auto* info =
            xcb_screensaver_query_info_reply(x->get(), xcb_screensaver_query_info(x->get(), x->root()), nullptr);
        const bool on = info && info->state == XCB_SCREENSAVER_STATE_ON;
        std::free(info);
        return on;
    }

    fs::path home;
    std::shared_ptr<XWorkspace> workspace;
    std::optional<HostPrograms> programs;
};

TEST_F(HostProgramsOnTheStage, AppleScriptShortcutsAndMissionControlAreMissingHere) {
    make();
    for (const auto program : {SystemProgram::osascript, SystemProgram::shortcuts, SystemProgram::missionControl}) {
        EXPECT_FALSE(programs->serves(program)) << program;
        // A program that is not served gives no outcome at all, as distinct from one that ran and
        // failed with a status.
        EXPECT_EQ(programs->run({.program = std::string(program), .arguments = {"-e", "beep"}}), std::nullopt);
    }
    for (const auto program :
         {SystemProgram::open, SystemProgram::mdfind, SystemProgram::screencapture, SystemProgram::pmset})
        EXPECT_TRUE(programs->serves(program)) << program;
    EXPECT_FALSE(programs->serves("/bin/ls"));
}

TEST_F(HostProgramsOnTheStage, OpenStartsAnAppByItsNameOrFileAndOpensFilesByTheirType) {
    make();
    // The class passed to xterm equals StartupWMClass, which ties the window to this entry. The
    // text/plain type makes the same entry a candidate for opening notes.txt later in the test.
    entry("org.lanternfly.term",
          "Name=Tovi Term\nExec=xterm -class Toviopen -T Opened %f\nMimeType=text/plain;\n"
          "StartupWMClass=Toviopen\n");
    const auto started = run(SystemProgram::open, {"-a", "Tovi Term"});
    EXPECT_EQ(started.exitStatus, 0) << started.standardError;
    const auto running = workspace->runningApplications("org.lanternfly.term");
    ASSERT_EQ(running.size(), 1u);
    std::ofstream(home / "notes.txt") << "alpha\n";
    const auto file = run(SystemProgram::open, {"notes.txt"});
    EXPECT_EQ(file.exitStatus, 0) << file.standardError << " (a relative path is the working folder's)";
    const auto unknown = run(SystemProgram::open, {"-a", "No Such App"});
    EXPECT_EQ(unknown,
              (ProgramOutcome{.exitStatus = 1, .standardError = "Unable to find application named 'No Such App'\n"}));
    // No such file was written, and its extension is not a known one, so open reports failure.
    const auto strange = run(SystemProgram::open, {"nothing-here.lanternfly-unknown"});
    EXPECT_EQ(strange.exitStatus, 1);
    for (const auto& app : workspace->runningApplications("org.lanternfly.term")) (void)workspace->terminate(app.pid);
    // Waiting until no instance is left matters for the last check: an app still closing would
    // look like one started by the cancelled run.
    EXPECT_TRUE(eventually([&] { return workspace->runningApplications("org.lanternfly.term").empty(); }));
    auto token = std::make_shared<ToviTesting::CancelToken>();
    // The token is cancelled before the run begins, so the outcome is -1 with cancelled set, even
    // though the same arguments succeeded above.
    token->cancel("stop");
    EXPECT_EQ(
        programs->run({.program = std::string(SystemProgram::open), .arguments = {"-a", "Tovi Term"}, .cancel = token}),
        (ProgramOutcome{.exitStatus = -1, .cancelled = true}));
    EXPECT_TRUE(workspace->runningApplications("org.lanternfly.term").empty()) << "a cancelled run starts nothing";
}

TEST_F(HostProgramsOnTheStage, MdfindSearchesTheInstalledAppsNames) {
    make();
    entry("org.lanternfly.pad", "Name=Pad\nGenericName=Text Editor\nExec=/bin/true\nKeywords=notes;\n");
    entry("org.lanternfly.calc", "Name=Calc\nExec=/bin/true\n");
    const auto pad = (applications / "org.lanternfly.pad.desktop").string();
    const auto calc = (applications / "org.lanternfly.calc.desktop").string();
    // Calc is listed before Pad although Pad was added first, so the output does not follow the
    // order of creation.
    EXPECT_EQ(run(SystemProgram::mdfind, {"kMDItemContentType == 'com.apple.application-bundle'"}).standardOutput,
              calc + "\n" + pad + "\n");
    // The match comes from the generic name "Text Editor", in another case; the name "Pad" does
    // not contain the word.
    EXPECT_EQ(run(SystemProgram::mdfind, {"-name", "editor"}).standardOutput, pad + "\n");
    EXPECT_EQ(run(SystemProgram::mdfind, {"NOTES"}).standardOutput, pad + "\n") << "a keyword, in any case";
    EXPECT_EQ(run(SystemProgram::mdfind, {"-count", "calc"}).standardOutput, "1\n");
    EXPECT_EQ(run(SystemProgram::mdfind, {"zzz"}).standardOutput, "");
}

TEST_F(HostProgramsOnTheStage, ScreencaptureWritesTheMainDisplayAsAPng) {
    make();
    const auto shot = run(SystemProgram::screencapture, {"-x", "shot.png"});
    ASSERT_EQ(shot.exitStatus, 0) << shot.standardError;
    std::ifstream in(home / "shot.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto decoded = Png::decode(bytes);
    // Decoding gives a variant, and the pointer is null when it holds something other than a
    // picture, so the assertion must precede the size checks.
    const auto* picture = std::get_if<Picture>(&decoded);
    ASSERT_TRUE(picture) << "a PNG file";
    EXPECT_EQ(picture->width(), 1440);
    EXPECT_EQ(picture->height(), 900);
    // With no file named there is nowhere to write the picture, and the run fails with 1.
    EXPECT_EQ(run(SystemProgram::screencapture, {}).exitStatus, 1);
}

TEST_F(HostProgramsOnTheStage, PmsetPutsTheDisplayToSleepAndInputWakesIt) {
    make();
    // Starting from an awake display shows that the change seen below comes from pmset.
    ASSERT_FALSE(screenSaverOn());
    const auto asleep = run(SystemProgram::pmset, {"displaysleepnow"});
    ASSERT_EQ(asleep.exitStatus, 0) << asleep.standardError;
    EXPECT_TRUE(screenSaverOn());
    Testing::XTestKeyboard keyboard(XConnection::open(stage->display()));
    // Shift is pressed and released through XTest, which the server counts as input. The screen
    // saver's end is polled, since it is read on another connection.
    keyboard.macKey(56, true);  // Shift
    keyboard.macKey(56, false);
    EXPECT_TRUE(eventually([&] { return !screenSaverOn(); }));
    EXPECT_NE(run(SystemProgram::pmset, {"sleepnow"}).exitStatus, 0);
}

TEST_F(HostProgramsOnTheStage, AnIdleInhibitorKeepsTheDisplayAwakeAndIsListed) {
    // The source is replaced by a fixed list, so the result does not depend on what the machine's
    // logind holds at the time.
    make([] {
        return std::optional<std::vector<Inhibitor>>(std::vector<Inhibitor>{
            {.what = "idle", .who = "Videos", .why = "Playing a film", .mode = "block", .uid = 0, .pid = 42}});
    });
    // The refusal names the inhibitor's who and why, and the check after it confirms that the
    // screen saver was not turned on despite the request.
    const auto refused = run(SystemProgram::pmset, {"displaysleepnow"});
    EXPECT_EQ(refused, (ProgramOutcome{.exitStatus = 1,
                                       .standardError = "pmset: Videos keeps the display awake (Playing a film)\n"}));
    EXPECT_FALSE(screenSaverOn());
    EXPECT_EQ(run(SystemProgram::pmset, {"-g", "assertions"}).standardOutput,
              "Listed by logind:\n   idle (block) by Videos (pid 42): Playing a film\n");
}

}  // namespace
}  // namespace ToviPlatform::Linux
