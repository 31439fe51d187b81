// The served programs' time, working folder and records, and the controls
// that show the system settings, beyond what the programs contract asks of
// every back-end.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/Scenes.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

const std::string shortcuts(SystemProgram::shortcuts);

Scene sceneWithShortcuts() {
    Scene scene = Scenes::workday();
    scene.shortcuts = {"Do Not Disturb On"};
    // Listing the shortcuts is quick; running one takes its time.
    scene.system.programTimes = {{.program = shortcuts, .arguments = {"run"}, .seconds = 3}};
    return scene;
}

// The runs happen on one desktop in a fixed order, because the record is checked by position at
// the end: 0 is the listing, 1 the run that times out, 2 the one that finishes.
TEST(SimPrograms, EachFormTakesItsOwnTimeAndEveryRunIsRecordedWithItsOutcome) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, sceneWithShortcuts());
    auto& programs = sim.desktop()->systemPrograms();
    // The only time in the scene is for the argument "run", so listing matches none and returns on
    // this thread with the clock still at 0.
    EXPECT_EQ(programs.run({.program = shortcuts, .arguments = {"list"}})->standardOutput, "Do Not Disturb On\n");
    EXPECT_EQ(clock.now(), 0);

    // The shortcut needs 3 seconds and is given 2, so the time-out comes first.
    const ProgramRun slow{.program = shortcuts,
                          .arguments = {"run", "Do Not Disturb On"},
                          .timeoutSeconds = 2,
                          .workingDirectory = "/tmp",
                          .environment = std::map<std::string, std::string>{{"HOME", "/tmp"}}};
    // A timed run blocks until the manual clock reaches its end, so it needs a thread of its own
    // while this one moves the clock.
    auto timedOut = ToviTesting::runAsync([&] { return programs.run(slow); });
    // The run must have started before the clock moves. Otherwise the advance would be spent
    // before its time began to count, and it would wait for another one.
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim.runningPrograms().size() == 1; }));
    EXPECT_EQ(sim.runningPrograms().front().environment, slow.environment);
    clock.advance(2);
    ASSERT_TRUE(ToviTesting::settles(timedOut));
    EXPECT_TRUE(timedOut.get()->timedOut);
    // A run cut off at 2 of its 3 seconds must not have had its effect.
    EXPECT_FALSE(sim.system().doNotDisturb);

    // The same arguments without a time-out, so 3 more seconds bring it to its end and the setting
    // changes.
    auto finished =
        ToviTesting::runAsync([&] { return programs.run({.program = shortcuts, .arguments = slow.arguments}); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim.runningPrograms().size() == 1; }));
    clock.advance(3);
    ASSERT_TRUE(ToviTesting::settles(finished));
    EXPECT_EQ(finished.get()->exitStatus, 0);
    EXPECT_TRUE(sim.system().doNotDisturb);

    const auto calls = sim.programCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].run.workingDirectory, "/tmp");
    EXPECT_EQ(calls[1].run.environment, slow.environment);
    // A time-out is marked by its own flag beside the status -1. The whole outcome is compared, so
    // a stray output or a cancelled flag would fail too.
    EXPECT_EQ(calls[1].outcome, (ProgramOutcome{.exitStatus = -1, .timedOut = true}));
    EXPECT_EQ(calls[2].outcome.exitStatus, 0);
}

TEST(SimPrograms, ARunEndingAtItsTimeOutFinishesAndAShutdownKillsARun) {
    ToviTesting::ManualClock clock;
    auto sim = std::make_unique<SimDesktop>(clock, sceneWithShortcuts());
    // Taken before the desktop is destroyed further down, so the running lambda reaches the
    // facilities through this handle and not through sim.
    auto desktop = sim->desktop();
    const ProgramRun run{.program = shortcuts, .arguments = {"run", "Do Not Disturb On"}, .timeoutSeconds = 3};
    auto exact = ToviTesting::runAsync([&] { return desktop->systemPrograms().run(run); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim->runningPrograms().size() == 1; }));
    clock.advance(3);  // the run's end and its time-out come together: the run ends first
    ASSERT_TRUE(ToviTesting::settles(exact));
    EXPECT_EQ(exact.get()->exitStatus, 0);

    // The same in seconds that do not add up exactly (0.1 + 0.2 against 0.3): still together.
    SystemSpec system = sim->system();
    // In binary floating point 0.1 + 0.2 comes out slightly above 0.3, so a plain comparison of
    // the two lengths would put the time-out before the run's end.
    system.programTimes = {{.program = shortcuts, .arguments = {"run"}, .seconds = 0.1 + 0.2}};
    sim->setSystem(system);
    auto summed = ToviTesting::runAsync([&] {
        return desktop->systemPrograms().run(
            {.program = shortcuts, .arguments = {"run", "Do Not Disturb On"}, .timeoutSeconds = 0.3});
    });
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim->runningPrograms().size() == 1; }));
    clock.advance(0.3);
    ASSERT_TRUE(ToviTesting::settles(summed));
    const auto together = summed.get();
    EXPECT_FALSE(together->timedOut);
    EXPECT_EQ(together->exitStatus, 0);

    // From here the clock is not moved again, so neither the run's end nor its time-out can come,
    // and only the shutdown can release it.
    auto cut = ToviTesting::runAsync([&] { return desktop->systemPrograms().run(run); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim->runningPrograms().size() == 1; }));
    sim.reset();  // the world goes away under the run (the facilities keep it alive until the run ends)
    ASSERT_TRUE(ToviTesting::settles(cut));
    // A shutdown also gives status -1, so the cancelled flag is what tells it from a time-out.
    EXPECT_EQ(cut.get(), (ProgramOutcome{.exitStatus = -1, .cancelled = true}));
}

TEST(SimPrograms, OpenReadsARelativeFileAgainstTheWorkingFolder) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, Scenes::workday());
    auto& programs = sim.desktop()->systemPrograms();
    const std::string open(SystemProgram::open);
    // The working folder is joined only to a relative file: "notes.txt" becomes
    // "/home/me/notes.txt". The web address and the absolute path below pass through unchanged,
    // and so does "plain.txt", which comes with no folder.
    EXPECT_EQ(programs.run({.program = open, .arguments = {"notes.txt"}, .workingDirectory = "/home/me"})->exitStatus,
              0);
    EXPECT_EQ(programs.run({.program = open, .arguments = {"https://example.com/a"}, .workingDirectory = "/home/me"})
                  ->exitStatus,
              0);
    EXPECT_EQ(programs.run({.program = open, .arguments = {"/etc/hosts"}, .workingDirectory = "/home/me"})->exitStatus,
              0);
    EXPECT_EQ(programs.run({.program = open, .arguments = {"plain.txt"}})->exitStatus, 0);
    EXPECT_EQ(sim.openedURLs(),
              (std::vector<std::string>{"/home/me/notes.txt", "https://example.com/a", "/etc/hosts", "plain.txt"}));
}

TEST(SimPrograms, OsascriptReadsItsScriptFromStandardInput) {
    ToviTesting::ManualClock clock;
    Scene scene = Scenes::workday();
    scene.system.trash = {"a", "b", "c"};
    SimDesktop sim(clock, scene);
    auto& programs = sim.desktop()->systemPrograms();
    const std::string osascript(SystemProgram::osascript);
    const std::string count = "tell application \"Finder\" to count items of trash";
    // Input is read both with no arguments and with "-". The three trash items make the count "3",
    // followed by the newline that osascript prints.
    EXPECT_EQ(programs.run({.program = osascript, .standardInput = count})->standardOutput, "3\n");
    EXPECT_EQ(programs.run({.program = osascript, .arguments = {"-"}, .standardInput = count})->standardOutput, "3\n");
    EXPECT_EQ(programs.run({.program = osascript})->exitStatus, 1);  // nothing to run
    // A statement of its own wins over the input.
    EXPECT_EQ(programs.run({.program = osascript, .arguments = {"-e", count}, .standardInput = "nonsense"})->exitStatus,
              0);
}

TEST(SimPrograms, ControlsMirroringASettingShowItAndSetIt) {
    ToviTesting::ManualClock clock;
    Scene scene = Scenes::workday();
    // Unlike sceneWithShortcuts, no 3 second time is set, so the shortcut can be run further down
    // on the test's own thread without moving the clock.
    scene.shortcuts = {"Do Not Disturb On"};
    auto& panel = scene.addApp(AppSpec::make("Control Center", "com.apple.controlcenter", "cc"));
    auto& w = panel.addWindow(WindowSpec::make("Control Center", makeRect(1000, 30, 300, 200), "cc.window"));
    auto bright = NodeSpec::slider("cc.brightness", 0).withFrame(makeRect(1010, 40, 200, 20));
    // Ties the control to a system setting in both directions: it shows the setting's value, and
    // setting the control changes the setting.
    bright.mirrors = "brightness";
    auto focus = NodeSpec::checkBox("Do Not Disturb").withKey("cc.focus").withFrame(makeRect(1010, 70, 200, 20));
    focus.mirrors = "doNotDisturb";
    auto playing = NodeSpec::checkBox("Playing").withKey("cc.playing").withFrame(makeRect(1010, 100, 200, 20));
    playing.mirrors = "mediaPlaying";
    w.add(std::move(bright));
    w.add(std::move(focus));
    w.add(std::move(playing));
    SimDesktop sim(clock, scene);
    // Reads the control as a number. The result is -1 when its value is not one, which no expected
    // value equals. The key must name an existing element that has a value.
    auto value = [&](const char* key) { return sim.element(key)->value->number().value_or(-1); };
    EXPECT_EQ(value("cc.brightness"), 75);  // the scene's, not the slider's own 0
    EXPECT_EQ(value("cc.focus"), 0);

    auto& events = sim.desktop()->events();
    // Both keys are sent with state 0xA and then both with 0xB. For key 2 and state 0xA the data
    // is 0x20A00. Each pair must count as one press: brightness goes from 0.75 to 0.8125, a single
    // step of 0.0625.
    for (std::int64_t state : {0xA, 0xB})
        for (std::int64_t key : {2, 16})  // brightness up, play
            events.post(EventTapLocation::hid, makeSystemDefinedEvent({0, 0}, 0, 8, (key << 16) | (state << 8), -1));
    EXPECT_EQ(value("cc.brightness"), 81);  // 0.8125, rounded
    EXPECT_EQ(value("cc.playing"), 1);
    (void)sim.desktop()->systemPrograms().run({.program = shortcuts, .arguments = {"run", "Do Not Disturb On"}});
    EXPECT_EQ(value("cc.focus"), 1);

    auto& ax = sim.desktop()->accessibility();
    // The slider counts from 0 to 100 and the setting from 0 to 1, so 25 is stored as 0.25.
    EXPECT_EQ(ax.setAttributeValue(sim.axElement("cc.brightness"), AXAttr::value, AttributeValue(25.0)),
              AXErrors::success);
    EXPECT_EQ(sim.system().brightness, 0.25);
    // Now the other direction: a setting changed behind the control's back must show in it at
    // once.
    SystemSpec quiet = sim.system();
    quiet.doNotDisturb = false;
    sim.setSystem(quiet);
    EXPECT_EQ(value("cc.focus"), 0);
}

}  // namespace
}  // namespace ToviSim
