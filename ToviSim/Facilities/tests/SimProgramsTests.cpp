// The served programs' time, working folder and records, beyond what the
// programs contract asks of every back-end.
#include <gtest/gtest.h>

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

TEST(SimPrograms, EachFormTakesItsOwnTimeAndEveryRunIsRecordedWithItsOutcome) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, sceneWithShortcuts());
    auto& programs = sim.desktop()->systemPrograms();
    EXPECT_EQ(programs.run({.program = shortcuts, .arguments = {"list"}})->standardOutput, "Do Not Disturb On\n");
    EXPECT_EQ(clock.now(), 0);

    const ProgramRun slow{.program = shortcuts,
                          .arguments = {"run", "Do Not Disturb On"},
                          .timeoutSeconds = 2,
                          .workingDirectory = "/tmp",
                          .environment = std::map<std::string, std::string>{{"HOME", "/tmp"}}};
    auto timedOut = ToviTesting::runAsync([&] { return programs.run(slow); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim.runningPrograms().size() == 1; }));
    EXPECT_EQ(sim.runningPrograms().front().environment, slow.environment);
    clock.advance(2);
    ASSERT_TRUE(ToviTesting::settles(timedOut));
    EXPECT_TRUE(timedOut.get()->timedOut);
    EXPECT_FALSE(sim.system().doNotDisturb);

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
    EXPECT_EQ(calls[1].outcome, (ProgramOutcome{.exitStatus = -1, .timedOut = true}));
    EXPECT_EQ(calls[2].outcome.exitStatus, 0);
}

TEST(SimPrograms, ARunEndingAtItsTimeOutFinishesAndAShutdownKillsARun) {
    ToviTesting::ManualClock clock;
    auto sim = std::make_unique<SimDesktop>(clock, sceneWithShortcuts());
    auto desktop = sim->desktop();
    const ProgramRun run{.program = shortcuts, .arguments = {"run", "Do Not Disturb On"}, .timeoutSeconds = 3};
    auto exact = ToviTesting::runAsync([&] { return desktop->systemPrograms().run(run); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim->runningPrograms().size() == 1; }));
    clock.advance(3);  // the run's end and its time-out come together: the run ends first
    ASSERT_TRUE(ToviTesting::settles(exact));
    EXPECT_EQ(exact.get()->exitStatus, 0);

    auto cut = ToviTesting::runAsync([&] { return desktop->systemPrograms().run(run); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return sim->runningPrograms().size() == 1; }));
    sim.reset();  // the world goes away under the run (the facilities keep it alive until the run ends)
    ASSERT_TRUE(ToviTesting::settles(cut));
    EXPECT_EQ(cut.get(), (ProgramOutcome{.exitStatus = -1, .cancelled = true}));
}

TEST(SimPrograms, OpenReadsARelativeFileAgainstTheWorkingFolder) {
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, Scenes::workday());
    auto& programs = sim.desktop()->systemPrograms();
    const std::string open(SystemProgram::open);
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

}  // namespace
}  // namespace ToviSim
