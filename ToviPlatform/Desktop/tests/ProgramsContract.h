#pragma once
// The system programs and the system settings they and the system keys
// change, as every desktop back-end must show them.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, ProgramsContract, ::testing::Values(HarnessFactory(makeProgramsHarness)));
//
// The factory makes a ProgramsHarness. It stages the desktop contract's app in front ("Contract", see
// DesktopContract.h) and an app "Other" (bundle id "org.lanternfly.other",
// at "/Applications/Other.app") that is not running; the light appearance;
// the output device at volume 0.5 with its main volume and mute, not muted;
// the main display's brightness at 0.5, nothing playing, the screen
// unlocked, Do Not Disturb off, two items in the Trash; the person's
// shortcuts "Do Not Disturb On" and "Do Not Disturb Off"; screen recording,
// event posting and Automation of System Events and Finder allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/tests/ContractSuite.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/CancelToken.h"

namespace ToviPlatform::Contract {

// The system settings a person can see, as the back-end reads them now.
struct SystemReadings {
    double brightness = 0;
    bool mediaPlaying = false;
    bool screenLocked = false;
    bool doNotDisturb = false;
    std::size_t trashItems = 0;
    bool displayAsleep = false;
};

class ProgramsHarness : public ContractHarness {
public:
    // From now on, runs of `program` take `seconds` of the back-end's clock
    // (virtual time only).
    virtual void setProgramSeconds(std::string_view program, double seconds) = 0;
    // Served programs running now.
    [[nodiscard]] virtual std::size_t programsRunning() = 0;
    [[nodiscard]] virtual SystemReadings readings() = 0;
    // The Mac's programs this back-end has no counterpart of (none: it serves them all).
    [[nodiscard]] virtual std::vector<std::string_view> missingPrograms() { return {}; }
    // Whether readings() tells the settings the system keys and programs change
    // (brightness, media, the lock, Do Not Disturb, the Trash); the display's
    // sleep is told by every back-end.
    [[nodiscard]] virtual bool readsSystemSettings() { return true; }
    // Where the app "Other" is installed.
    [[nodiscard]] virtual std::string otherAppPath() { return "/Applications/Other.app"; }
};

class ProgramsContract : public ContractSuite {
public:  // the cases below read what the programs did through it
    void SetUp() override {
        ContractSuite::SetUp();
        if (IsSkipped()) return;
        programs = &desk->systemPrograms();
        harness_ = dynamic_cast<ProgramsHarness*>(harness.get());
        ASSERT_NE(harness_, nullptr) << "the programs contract needs a ProgramsHarness";
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-programs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;  // a folder left behind is only litter in the temporary folder
        std::filesystem::remove_all(folder, ignored);
    }

    [[nodiscard]] bool dark() {
        return desk->preferences().copyValue("AppleInterfaceStyle", PreferencesDomain::global).has_value();
    }
    [[nodiscard]] bool otherRunning() { return !desk->workspace().runningApplications("org.lanternfly.other").empty(); }
    [[nodiscard]] bool missing(std::string_view program) {
        const auto gone = programsHarness().missingPrograms();
        return std::find(gone.begin(), gone.end(), program) != gone.end();
    }
    // A suite case about the settings the back-end cannot read skips, saying so.
    [[nodiscard]] std::optional<std::string> unreadSettings() {
        if (programsHarness().readsSystemSettings()) return std::nullopt;
        return std::string("this back-end has no brightness, media, lock, Do Not Disturb or Trash of its own to read");
    }
    void postMediaKey(int key) {
        for (std::int64_t state : {0xA, 0xB})
            desk->events().post(EventTapLocation::hid,
                                makeSystemDefinedEvent({0, 0}, std::uint64_t(state << 8), 8,
                                                       (std::int64_t{key} << 16) | (state << 8), -1));
    }

    // A timed run: its program takes `takes` seconds.
    static constexpr double takes = 5;
    ProgramRun timedRun(const std::string& program, std::vector<std::string> arguments, double timeout,
                        std::shared_ptr<const CancelSignal> cancel = {}) {
        programsHarness().setProgramSeconds(program, takes);
        return ProgramRun{.program = program,
                          .arguments = std::move(arguments),
                          .timeoutSeconds = timeout,
                          .workingDirectory = folder.string(),
                          .cancel = std::move(cancel)};
    }
    // Starts the run on a worker; returns once it is under way.
    std::future<std::optional<ProgramOutcome>> start(ProgramRun run) {
        auto future = ToviTesting::runAsync([this, run] { return programs->run(run); });
        EXPECT_TRUE(ToviTesting::eventually([&] { return programsHarness().programsRunning() == 1; }));
        return future;
    }

    ProgramsHarness& programsHarness() { return *harness_; }

    SystemPrograms* programs = nullptr;
    std::filesystem::path folder;

private:
    ProgramsHarness* harness_ = nullptr;
};

// One served program's run and what it has done once it has run to its end.
struct ProgramCase {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::function<bool(ProgramsContract&)> done;
};

inline std::vector<ProgramCase> programCases(ProgramsContract& t) {
    auto script = [](std::string_view statement) { return std::vector<std::string>{"-e", std::string(statement)}; };
    std::vector<ProgramCase> cases = {
        {"osascript", std::string(SystemProgram::osascript),
         script("tell application \"System Events\" to tell appearance preferences to set dark mode to true"),
         [](ProgramsContract& t) { return t.dark(); }},
        {"open",
         std::string(SystemProgram::open),
         {"-a", t.programsHarness().otherAppPath()},
         [](ProgramsContract& t) { return t.otherRunning(); }},
        // A relative path is the working folder's.
        {"screencapture",
         std::string(SystemProgram::screencapture),
         {"-x", "shot.png"},
         [](ProgramsContract& t) { return std::filesystem::exists(t.folder / "shot.png"); }},
        {"shortcuts",
         std::string(SystemProgram::shortcuts),
         {"run", "Do Not Disturb On"},
         [](ProgramsContract& t) { return t.programsHarness().readings().doNotDisturb; }},
    };
    // The programs the back-end does not serve have no runs.
    std::erase_if(cases, [&](const ProgramCase& c) { return t.missing(c.program); });
    return cases;
}

// Every program but those it has no counterpart of, which it answers as
// missing (the runner then says the program cannot start).
TEST_P(ProgramsContract, ServesTheMacProgramsAndNoOthers) {
    for (auto program : {SystemProgram::osascript, SystemProgram::open, SystemProgram::mdfind, SystemProgram::shortcuts,
                         SystemProgram::screencapture, SystemProgram::pmset, SystemProgram::missionControl}) {
        EXPECT_EQ(programs->serves(program), !missing(program)) << program;
        if (missing(program)) {
            EXPECT_EQ(programs->run({.program = std::string(program), .arguments = {"-e", "beep"}}), std::nullopt)
                << program;
        }
    }
    EXPECT_FALSE(programs->serves("/bin/ls"));
    EXPECT_EQ(programs->run({.program = "/bin/ls"}), std::nullopt);
}

TEST_P(ProgramsContract, ATokenCancelledBeforeTheRunStartsNothing) {
    for (const auto& c : programCases(*this)) {
        auto token = std::make_shared<ToviTesting::CancelToken>();
        token->cancel("stop");
        auto outcome = programs->run(
            {.program = c.program, .arguments = c.arguments, .workingDirectory = folder.string(), .cancel = token});
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(*outcome, (ProgramOutcome{.exitStatus = -1, .cancelled = true})) << c.name;
        EXPECT_FALSE(c.done(*this)) << c.name;
    }
}

TEST_P(ProgramsContract, RunsToTheirEndWithoutATimeOrATimeOut) {
    for (const auto& c : programCases(*this)) {
        auto outcome =
            programs->run({.program = c.program, .arguments = c.arguments, .workingDirectory = folder.string()});
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->exitStatus, 0) << c.name << ": " << outcome->standardError;
        EXPECT_TRUE(c.done(*this)) << c.name;
    }
}

TEST_P(ProgramsContract, ARunWithinItsTimeOutTakesItsTimeAndFinishes) {
    if (!harness->hasVirtualTime()) GTEST_SKIP() << "needs virtual time";
    for (const auto& c : programCases(*this)) {
        auto future = start(timedRun(c.program, c.arguments, 8));
        harness->advance(takes - 1);
        EXPECT_FALSE(c.done(*this)) << c.name << ": done before its time";
        harness->advance(1);
        ASSERT_TRUE(ToviTesting::settles(future)) << c.name;
        auto outcome = future.get();
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->exitStatus, 0) << c.name << ": " << outcome->standardError;
        EXPECT_FALSE(outcome->timedOut || outcome->cancelled) << c.name;
        EXPECT_TRUE(c.done(*this)) << c.name;
        EXPECT_EQ(programsHarness().programsRunning(), 0u) << c.name;
    }
}

TEST_P(ProgramsContract, ATimedOutRunIsKilledBeforeItsEnd) {
    if (!harness->hasVirtualTime()) GTEST_SKIP() << "needs virtual time";
    for (const auto& c : programCases(*this)) {
        auto future = start(timedRun(c.program, c.arguments, 2));
        harness->advance(2);
        ASSERT_TRUE(ToviTesting::settles(future)) << c.name;
        EXPECT_EQ(future.get(), (ProgramOutcome{.exitStatus = -1, .timedOut = true})) << c.name;
        EXPECT_EQ(programsHarness().programsRunning(), 0u) << c.name;
        harness->advance(takes);  // the killed program never comes to its end
        EXPECT_FALSE(c.done(*this)) << c.name;
    }
}

TEST_P(ProgramsContract, ACancelledRunIsKilledAtOnce) {
    if (!harness->hasVirtualTime()) GTEST_SKIP() << "needs virtual time";
    for (const auto& c : programCases(*this)) {
        auto token = std::make_shared<ToviTesting::CancelToken>();
        auto future = start(timedRun(c.program, c.arguments, 8, token));
        token->cancel("the task stopped");
        ASSERT_TRUE(ToviTesting::settles(future)) << c.name;
        EXPECT_EQ(future.get(), (ProgramOutcome{.exitStatus = -1, .cancelled = true})) << c.name;
        EXPECT_EQ(programsHarness().programsRunning(), 0u) << c.name;
        harness->advance(takes);
        EXPECT_FALSE(c.done(*this)) << c.name;
    }
}

// The system keys and programs leave the settings a person sees.
TEST_P(ProgramsContract, MediaKeysMoveTheBrightnessAndPlayOrPause) {
    if (auto why = unreadSettings()) GTEST_SKIP() << *why;
    const auto before = programsHarness().readings();
    postMediaKey(2);  // brightness up
    EXPECT_DOUBLE_EQ(programsHarness().readings().brightness, before.brightness + 1.0 / 16);
    postMediaKey(3);
    postMediaKey(3);
    EXPECT_DOUBLE_EQ(programsHarness().readings().brightness, before.brightness - 1.0 / 16);
    postMediaKey(16);  // play/pause
    EXPECT_TRUE(programsHarness().readings().mediaPlaying);
    postMediaKey(16);
    EXPECT_FALSE(programsHarness().readings().mediaPlaying);
}

TEST_P(ProgramsContract, VolumeKeysMoveTheOutputDevicesVolumeAndMute) {
    if (auto why = unreadSettings()) GTEST_SKIP() << *why;
    auto& audio = desk->audio();
    std::uint32_t device = 0;
    ASSERT_EQ(audio.getUInt32(
                  kAudioObjectSystemObject,
                  {AudioProperty::defaultOutputDevice, AudioProperty::scopeGlobal, AudioProperty::elementMain}, device),
              AudioStatus::noErr);
    auto volume = [&] {
        float v = -1;
        EXPECT_EQ(audio.getFloat(device, {AudioProperty::virtualMainVolume, AudioProperty::scopeOutput, 0}, v),
                  AudioStatus::noErr);
        return v;
    };
    auto muted = [&] {
        std::uint32_t m = 2;
        EXPECT_EQ(audio.getUInt32(device, {AudioProperty::mute, AudioProperty::scopeOutput, 0}, m), AudioStatus::noErr);
        return m;
    };
    postMediaKey(0);  // sound up
    EXPECT_FLOAT_EQ(volume(), 0.5625f);
    postMediaKey(1);
    postMediaKey(1);
    EXPECT_FLOAT_EQ(volume(), 0.4375f);
    postMediaKey(7);  // mute
    EXPECT_EQ(muted(), 1u);
    postMediaKey(0);  // sound up unmutes
    EXPECT_EQ(muted(), 0u);
    EXPECT_DOUBLE_EQ(programsHarness().readings().brightness, 0.5);  // the volume keys leave the brightness
}

TEST_P(ProgramsContract, PmsetPutsTheDisplayToSleepAndInputWakesIt) {
    auto sleep = programs->run({.program = std::string(SystemProgram::pmset), .arguments = {"displaysleepnow"}});
    ASSERT_TRUE(sleep);
    EXPECT_EQ(sleep->exitStatus, 0);
    EXPECT_TRUE(programsHarness().readings().displayAsleep);
    harness->personPressesKey(56);  // Shift
    EXPECT_FALSE(programsHarness().readings().displayAsleep);
    EXPECT_NE(programs->run({.program = std::string(SystemProgram::pmset), .arguments = {"sleepnow"}})->exitStatus, 0);
}

TEST_P(ProgramsContract, ControlCommandQLocksTheScreenAndKeepsKeysFromTheApps) {
    if (auto why = unreadSettings()) GTEST_SKIP() << *why;
    for (bool down : {true, false}) {
        Event q = makeKeyboardEvent(nullptr, 12, down);  // Q on the US layout
        q.flags = EventFlags::control | EventFlags::command;
        desk->events().post(EventTapLocation::hid, q);
    }
    EXPECT_TRUE(programsHarness().readings().screenLocked);
    harness->personPressesKey(0);                                 // A
    EXPECT_EQ(text(element(app, AXAttr::focusedUIElement)), "");  // the name field stays empty
}

TEST_P(ProgramsContract, DoNotDisturbShortcutsSwitchIt) {
    if (missing(SystemProgram::shortcuts)) GTEST_SKIP() << "no Shortcuts here";
    if (auto why = unreadSettings()) GTEST_SKIP() << *why;
    auto run = [&](const char* shortcut) {
        return programs->run({.program = std::string(SystemProgram::shortcuts), .arguments = {"run", shortcut}});
    };
    EXPECT_EQ(run("Do Not Disturb On")->exitStatus, 0);
    EXPECT_TRUE(programsHarness().readings().doNotDisturb);
    EXPECT_EQ(run("Do Not Disturb Off")->exitStatus, 0);
    EXPECT_FALSE(programsHarness().readings().doNotDisturb);
    EXPECT_NE(run("Not A Shortcut")->exitStatus, 0);
}

TEST_P(ProgramsContract, EmptyingTheTrashEmptiesIt) {
    if (missing(SystemProgram::osascript)) GTEST_SKIP() << "no AppleScript here";
    if (auto why = unreadSettings()) GTEST_SKIP() << *why;
    auto finder = [&](const char* statement) {
        return programs->run({.program = std::string(SystemProgram::osascript),
                              .arguments = {"-e", std::string("tell application \"Finder\" to ") + statement}});
    };
    EXPECT_EQ(programsHarness().readings().trashItems, 2u);
    EXPECT_EQ(finder("count items of trash")->standardOutput, "2\n");
    EXPECT_EQ(finder("empty trash")->exitStatus, 0);
    EXPECT_EQ(programsHarness().readings().trashItems, 0u);
    EXPECT_EQ(finder("count items of trash")->standardOutput, "0\n");
}

}  // namespace ToviPlatform::Contract
