/*
 * Sends system verbs through the actuator to a simulated Mac and compares three things: the
 * answer, the state the simulation ends in, and the key events or program calls made on the way.
 * SystemDesk joins a temporary home folder with an ActDesk built from a scene; a test changes the
 * scene first, then calls perform and reads back through desk.sim or the audio facility. The via
 * field of an answer names the route taken, such as coreaudio, media-key, shell, applescript or
 * shortcuts, and is none for a refusal. The last test checks the number conversions of OutputAudio
 * without a desk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "ToviAct/Apps/OutputAudio.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Desktop/KeyboardLayouts.h"
#include "ToviPlatform/Desktop/Permissions.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

using namespace ToviAct;
using namespace ToviAct::Testing;
using ToviCore::Action;
using ToviCore::ActionResult;
using Verb = ToviCore::SystemVerb;
namespace P = ToviPlatform;
namespace AP = ToviPlatform::AudioProperty;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

ActionResult answer(bool ok, std::string via, std::string message) {
    return ActionResult{.ok = ok, .via = std::move(via), .message = std::move(message)};
}
// A run worded as the shell verbs word it keeps its (here empty) output.
ActionResult worded(std::string via, std::string message) {
    auto result = answer(true, std::move(via), std::move(message));
    result.output = "";
    return result;
}
// Leaves output unset, unlike worded, whose output is present but empty; the two do not compare
// equal.
ActionResult refused(std::string message) { return answer(false, "none", std::move(message)); }

// The person's home in a fresh folder (with or without a Desktop in it).
struct Home {
    P::Testing::TemporaryFolder folder{"tovi-system-home"};
    // The desktop override points at a folder that is not created here and whose name differs from
    // the macOS one, so a test can tell from a path which of the two was chosen.
    explicit Home(bool macDesktop = true) {
        P::Files::overrideFolder(P::Files::Folder::home, folder.path());
        P::Files::overrideFolder(P::Files::Folder::desktop, folder.path() / "Schreibtisch");
        if (macDesktop) std::filesystem::create_directory(folder.path() / "Desktop");
    }
    // Clears the overrides so that later tests see the usual folders. This body runs before the
    // folder member is destroyed, so no override outlives the directory it points to.
    ~Home() {
        P::Files::overrideFolder(P::Files::Folder::home, std::nullopt);
        P::Files::overrideFolder(P::Files::Folder::desktop, std::nullopt);
    }
};

// home is declared before desk, so the folders are already redirected while the desk is built and
// stay so until it is gone.
struct SystemDesk {
    Home home;
    ActDesk desk;
    explicit SystemDesk(ToviSim::Scene scene = ToviSim::Scene::standard(), bool macDesktop = true)
        : home(macDesktop), desk(std::move(scene)) {}

    // Duration and start time differ from run to run, so they are reset to let tests compare whole
    // results with ==. Each call gets a fresh token, so none starts out cancelled.
    ActionResult perform(Verb verb, std::optional<double> value = std::nullopt) {
        auto result = desk.actuator->perform(Action::System{verb, value}, nullptr, ToviCore::CancelToken::make());
        result.ms = 0;
        result.startedUptime.reset();
        return result;
    }
    // The output device as the audio facility reads it.
    [[nodiscard]] float readVolume(std::uint32_t selector, std::uint32_t element = 0) const {
        // No real volume is negative, so a failed read shows up as -1 in the comparison instead of
        // passing for silence. Element 0 is the main volume, and the channels count from 1.
        float value = -1;
        (void)P::desktop().audio().getFloat(73, {selector, AP::scopeOutput, element}, value);
        return value;
    }
    [[nodiscard]] bool muted() const {
        // A failed read leaves 0 and so counts as not muted.
        std::uint32_t value = 0;
        (void)P::desktop().audio().getUInt32(73, {AP::mute, AP::scopeOutput, 0}, value);
        return value != 0;
    }
};

ToviSim::Scene withAudio(ToviSim::AudioSpec audio) {
    auto scene = ToviSim::Scene::standard();
    scene.audio = std::move(audio);
    return scene;
}

}  // namespace

TEST(SystemVerbs, VolumeAndMuteOnTheOutputDevice) {
    struct Case {
        const char* name;
        ToviSim::AudioSpec audio;
        Verb verb;
        std::optional<double> value;
        ActionResult want;
        float volume;
        bool muted;
    };
    // One step is 1/16, or 0.0625: from 0.5 up gives 0.5625, shown as 56%, while 0.97 up and 0.03
    // down are held at 1 and 0. Stepping up or setting a level above zero unmutes. Setting zero,
    // or anything below it, mutes, but stepping down to zero does not. Infinity counts as the top,
    // while NaN or no value is refused and leaves the device at its 0.5.
    const Case cases[] = {
        {"up to the top", {.volume = 0.97}, Verb::volumeUp, {}, answer(true, "coreaudio", "volume 100%"), 1, false},
        {"up unmutes",
         {.volume = 0.5, .muted = true},
         Verb::volumeUp,
         {},
         answer(true, "coreaudio", "volume 56%"),
         0.5625,
         false},
        {"down to the bottom leaves the mute alone",
         {.volume = 0.03},
         Verb::volumeDown,
         {},
         answer(true, "coreaudio", "volume 0%"),
         0,
         false},
        {"set past the top", {}, Verb::setVolume, 150, answer(true, "coreaudio", "volume 100%"), 1, false},
        {"set below the bottom mutes", {}, Verb::setVolume, -5, answer(true, "coreaudio", "volume 0%"), 0, true},
        {"set to zero mutes", {}, Verb::setVolume, 0, answer(true, "coreaudio", "volume 0%"), 0, true},
        {"set unmutes", {.muted = true}, Verb::setVolume, 42.5, answer(true, "coreaudio", "volume 43%"), 0.425f, false},
        {"set to no end", {}, Verb::setVolume, inf, answer(true, "coreaudio", "volume 100%"), 1, false},
        {"set without a value", {}, Verb::setVolume, {}, refused("set_volume needs a value from 0 to 100"), 0.5, false},
        {"set to no number",
         {},
         Verb::setVolume,
         std::nan(""),
         refused("set_volume needs a value from 0 to 100"),
         0.5,
         false},
        {"mute", {}, Verb::mute, {}, answer(true, "coreaudio", "muted"), 0.5, true},
        {"unmute", {.muted = true}, Verb::unmute, {}, answer(true, "coreaudio", "unmuted"), 0.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemDesk system(withAudio(c.audio));
        EXPECT_EQ(system.perform(c.verb, c.value), c.want);
        EXPECT_FLOAT_EQ(system.readVolume(AP::virtualMainVolume), c.volume);
        EXPECT_EQ(system.muted(), c.muted);
        // The device did the work itself, so no media key may have been pressed as well; that
        // would change the volume twice.
        EXPECT_TRUE(system.desk.sim->agentEvents().empty());
    }
}

TEST(SystemVerbs, ADeviceWithOnlyChannelVolumesMovesThemAll) {
    // Without a main volume the step starts from the average of the channels: (0.2 + 0.4) / 2 =
    // 0.3, plus 0.0625 gives 0.3625, shown as 36%. Both channels get that one value, so their
    // former difference is lost.
    SystemDesk system(withAudio({.hasMainVolume = false, .channels = {0.2, 0.4}}));
    EXPECT_EQ(system.perform(Verb::volumeUp), answer(true, "coreaudio", "volume 36%"));
    EXPECT_FLOAT_EQ(system.readVolume(AP::volumeScalar, 1), 0.3625f);
    EXPECT_FLOAT_EQ(system.readVolume(AP::volumeScalar, 2), 0.3625f);
}

TEST(SystemVerbs, WithoutTheDeviceTheMediaKeysStepIn) {
    struct Case {
        const char* name;
        ToviSim::AudioSpec audio;
        Verb verb;
        ActionResult want;
    };
    // A media key can only step or toggle, which is why the mute answer says toggled. No key can
    // set an exact level, so setVolume is refused and posts nothing.
    const Case cases[] = {
        {"no device, up", {.hasDevice = false}, Verb::volumeUp, answer(true, "media-key", "volume up")},
        {"no device, down", {.hasDevice = false}, Verb::volumeDown, answer(true, "media-key", "volume down")},
        {"no mute", {.hasMute = false}, Verb::mute, answer(true, "media-key", "toggled mute")},
        {"no device, set",
         {.hasDevice = false},
         Verb::setVolume,
         refused("the output device does not let Lanternfly set its volume")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemDesk system(withAudio(c.audio));
        // The value 30 matters only to setVolume, which would otherwise be refused for the missing
        // value and not for the missing device.
        EXPECT_EQ(system.perform(c.verb, 30), c.want);
        EXPECT_EQ(system.desk.sim->agentEvents().size(), c.want.ok ? 2u : 0u);  // a press and a release
    }
}

// Each brightness key moves 1/16: one up reaches 0.8125, and two down from there give 0.8125 -
// 0.125 = 0.6875. Two tracks forward and one back leave the track at 1.
TEST(SystemVerbs, MediaKeysChangeWhatTheMacShows) {
    SystemDesk system;
    EXPECT_EQ(system.perform(Verb::brightnessUp), answer(true, "media-key", "brightness up"));
    EXPECT_DOUBLE_EQ(system.desk.sim->system().brightness, 0.8125);
    EXPECT_EQ(system.perform(Verb::brightnessDown), answer(true, "media-key", "brightness down"));
    EXPECT_EQ(system.perform(Verb::brightnessDown), answer(true, "media-key", "brightness down"));
    EXPECT_DOUBLE_EQ(system.desk.sim->system().brightness, 0.6875);
    EXPECT_EQ(system.perform(Verb::playPause), answer(true, "media-key", "play/pause"));
    EXPECT_TRUE(system.desk.sim->system().mediaPlaying);
    EXPECT_EQ(system.perform(Verb::nextTrack), answer(true, "media-key", "next track"));
    EXPECT_EQ(system.perform(Verb::nextTrack), answer(true, "media-key", "next track"));
    EXPECT_EQ(system.perform(Verb::previousTrack), answer(true, "media-key", "previous track"));
    EXPECT_EQ(system.desk.sim->system().track, 1);
}

// The two refusals name the same permission but a different purpose. Checking for no events at all
// also rules out a key combination that was begun and then given up.
TEST(SystemVerbs, KeysNeedThePermissionToPost) {
    auto scene = ToviSim::Scene::standard();
    scene.permissions.postEvents = false;
    scene.permissions.accessibility = false;
    SystemDesk system(scene);
    EXPECT_EQ(system.perform(Verb::brightnessUp), refused("Lanternfly needs Accessibility to press media keys"));
    EXPECT_EQ(system.perform(Verb::lockScreen), refused("Lanternfly needs Accessibility to lock the screen"));
    EXPECT_TRUE(system.desk.sim->agentEvents().empty());
    EXPECT_FALSE(system.desk.sim->system().screenLocked);
}

// The lock goes out as ordinary key events, not as a media key, so the key for the letter depends
// on the active layout. The simulated lock state shows that the combination was understood under
// each of them.
TEST(SystemVerbs, LockTheScreenWithTheLayoutsQ) {
    for (std::string_view layout : {P::InputSourceID::us, P::InputSourceID::german}) {
        SCOPED_TRACE(layout);
        auto scene = ToviSim::Scene::standard();
        scene.inputSource = std::string(layout);
        SystemDesk system(scene);
        // The keys are paced on the clock.
        EXPECT_EQ(system.desk.onVirtualTime([&] { return system.perform(Verb::lockScreen); }, 0.001),
                  answer(true, "hid-events", "locked the screen"));
        EXPECT_TRUE(system.desk.sim->system().screenLocked);
    }
}

TEST(SystemVerbs, ProgramsOfTheSystem) {
    // Something has to be in the Trash at the start, or the check that it is empty at the end
    // would prove nothing.
    auto scene = ToviSim::Scene::standard();
    scene.system.trash = {"old.txt"};
    SystemDesk system(scene);
    EXPECT_EQ(system.perform(Verb::sleepDisplay), worded("shell", "display asleep"));
    EXPECT_TRUE(system.desk.sim->displayAsleep());
    EXPECT_EQ(system.perform(Verb::missionControl), worded("workspace", "opened Mission Control"));
    EXPECT_EQ(system.perform(Verb::showDesktop), worded("workspace", "showing the desktop"));
    EXPECT_EQ(system.perform(Verb::darkMode), answer(true, "applescript", "dark mode on"));
    EXPECT_EQ(system.perform(Verb::toggleDarkMode), answer(true, "applescript", "switched appearance"));
    EXPECT_EQ(system.perform(Verb::lightMode), answer(true, "applescript", "light mode on"));
    EXPECT_EQ(system.perform(Verb::emptyTrash), answer(true, "applescript", "emptied the Trash"));
    EXPECT_TRUE(system.desk.sim->system().trash.empty());

    const auto calls = system.desk.sim->programCalls();
    // Stops the test on a wrong count, since the loop below uses the index of each call to look
    // into wants.
    ASSERT_EQ(calls.size(), 7u);
    struct Want {
        std::string program;
        std::vector<std::string> arguments;
        double timeout;
    };
    const std::string appearance =
        "tell application \"System Events\" to tell appearance preferences to set dark mode to ";
    // Same order as the verbs performed above, one program call for each. The third field is the
    // time limit in seconds: 5 for the short commands, 8 for changing the appearance and 30 for
    // emptying the Trash. Toggling sends the expression not dark mode, so the script itself flips
    // the current setting and nothing has to read it beforehand.
    const Want wants[] = {
        {"/usr/bin/pmset", {"displaysleepnow"}, 5},
        {"/usr/bin/open", {"-a", "Mission Control"}, 5},
        {"/System/Applications/Mission Control.app/Contents/MacOS/Mission Control", {"1"}, 5},
        {"/usr/bin/osascript", {"-e", appearance + "true"}, 8},
        {"/usr/bin/osascript", {"-e", appearance + "not dark mode"}, 8},
        {"/usr/bin/osascript", {"-e", appearance + "false"}, 8},
        {"/usr/bin/osascript", {"-e", "tell application \"Finder\" to empty trash"}, 30},
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].run.program, wants[i].program);
        EXPECT_EQ(calls[i].run.arguments, wants[i].arguments);
        EXPECT_EQ(calls[i].run.timeoutSeconds, wants[i].timeout);
        EXPECT_EQ(calls[i].run.workingDirectory, std::nullopt);
    }
}

TEST(SystemVerbs, AutomationRefusedSaysWhichPermission) {
    auto scene = ToviSim::Scene::standard();
    // Permission is held per target application, keyed by bundle identifier, so the two verbs
    // depend on different entries and their messages name different applications.
    scene.permissions.automation["com.apple.systemevents"] = P::AutomationStatus::eventNotPermitted;
    scene.permissions.automation["com.apple.finder"] = P::AutomationStatus::eventNotPermitted;
    scene.system.trash = {"old.txt"};
    SystemDesk system(scene);
    EXPECT_EQ(system.perform(Verb::darkMode),
              refused("could not change the appearance; Lanternfly needs Automation permission for System Events "
                      "(System Settings > Privacy & Security > Automation)"));
    EXPECT_EQ(system.perform(Verb::emptyTrash),
              refused("could not empty the Trash; Lanternfly needs Automation permission for Finder"));
    // The refusal has to be true: the one file is still in the Trash.
    EXPECT_EQ(system.desk.sim->system().trash.size(), 1u);
}

TEST(SystemVerbs, AProgramPastItsTimeOutIsStopped) {
    auto scene = ToviSim::Scene::standard();
    // The program would take 60 seconds against a limit of 5, so the limit is reached long before
    // it could finish.
    scene.system.programTimes = {{.program = "/usr/bin/pmset", .seconds = 60}};
    SystemDesk system(scene);
    // The wait for the program is spent on the desk's clock, so the call has to run while virtual
    // time is moved on; the five seconds are not spent for real.
    const auto result = system.desk.onVirtualTime([&] { return system.perform(Verb::sleepDisplay); });
    EXPECT_EQ(
        result,
        (ActionResult{.ok = false, .via = "shell", .message = "timed out after 5 s and was stopped", .output = ""}));
    EXPECT_FALSE(system.desk.sim->displayAsleep());
}

TEST(SystemVerbs, DoNotDisturbThroughThePersonsShortcut) {
    auto scene = ToviSim::Scene::standard();
    // The first name mentions both DND and on but is passed over for Focus On, so a loose match on
    // words is not enough. No Focus Off is listed, and switching off finds the Do Not Disturb name
    // instead.
    scene.shortcuts = {"Turn DND on for work", "Focus On", "Do Not Disturb Off", "Morning playlist"};
    SystemDesk system(scene);
    EXPECT_EQ(system.perform(Verb::doNotDisturbOn),
              answer(true, "shortcuts", "Do Not Disturb on (shortcut \u201cFocus On\u201d)"));
    EXPECT_TRUE(system.desk.sim->system().doNotDisturb);
    EXPECT_EQ(system.perform(Verb::doNotDisturbOff),
              answer(true, "shortcuts", "Do Not Disturb off (shortcut \u201cDo Not Disturb Off\u201d)"));
    EXPECT_FALSE(system.desk.sim->system().doNotDisturb);

    // The standard scene has no fitting shortcut. The refusal then spells out the exact name to
    // create, which is one of those the lookup accepts, as the run above shows.
    SystemDesk none;
    EXPECT_EQ(none.perform(Verb::doNotDisturbOff),
              refused("macOS has no way for Lanternfly to switch Do Not Disturb off directly. Make a shortcut in the "
                      "Shortcuts app named \u201cDo Not Disturb Off\u201d and Lanternfly will use it"));
}

TEST(SystemVerbs, TwoScreenshotsInOneSecondKeepBothFiles) {
    SystemDesk system;
    const auto folder = system.home.folder.path() / "Desktop";
    // The name goes down to whole seconds of the desk's clock, so both screenshots want the same
    // file name and the second has to step aside to a name ending in 2.
    const std::string base = "Screenshot " + P::Dates::format(system.desk.clock.date(), "yyyy-MM-dd 'at' HH.mm.ss");
    const auto first = system.perform(Verb::screenshot);
    const auto second = system.perform(Verb::screenshot);
    const auto firstPath = (folder / (base + ".png")).string();
    const auto secondPath = (folder / (base + " 2.png")).string();
    EXPECT_EQ(first,
              (ActionResult{
                  .ok = true, .via = "shell", .message = "saved a screenshot to " + firstPath, .output = firstPath}));
    EXPECT_EQ(second,
              (ActionResult{
                  .ok = true, .via = "shell", .message = "saved a screenshot to " + secondPath, .output = secondPath}));
    // Both are pictures, and nothing else is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory is listed in no particular order, so the names are sorted first. The numbered
    // file comes first because a space sorts before a full stop.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{base + " 2.png", base + ".png"}));
    for (const auto& path : {firstPath, secondPath}) {
        const auto bytes = P::Files::read(path);
        ASSERT_TRUE(bytes.ok());
        // These eight bytes are the signature that opens each PNG file, so an empty or placeholder
        // file would fail here.
        EXPECT_EQ(bytes.data.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

TEST(SystemVerbs, AScreenshotGoesToTheDesktopThisHostHas) {
    // The first pass creates the redirected desktop folder and the second leaves both out, in
    // which case the verb has to create Desktop itself before it can save.
    for (bool xdg : {true, false}) {
        SCOPED_TRACE(xdg);
        // No macOS Desktop folder: the XDG one where it is there, else the
        // macOS one, made.
        SystemDesk system(ToviSim::Scene::standard(), false);
        const auto home = system.home.folder.path();
        if (xdg) std::filesystem::create_directory(home / "Schreibtisch");
        const auto result = system.perform(Verb::screenshot);
        ASSERT_TRUE(result.ok) << result.message;
        // Checked before the path is read below, since output is optional and must not be
        // dereferenced while empty.
        ASSERT_TRUE(result.output);
        EXPECT_EQ(std::filesystem::path(*result.output).parent_path(), home / (xdg ? "Schreibtisch" : "Desktop"));
        EXPECT_TRUE(std::filesystem::exists(*result.output));
    }
}

TEST(SystemVerbs, AScreenshotWithoutThePermissionLeavesNothing) {
    auto scene = ToviSim::Scene::standard();
    scene.permissions.screenCapture = false;
    SystemDesk system(scene);
    EXPECT_EQ(system.perform(Verb::screenshot),
              refused("the screenshot failed (Lanternfly may need Screen Recording permission)"));
    // The folder must hold nothing at all, neither an empty picture nor a temporary file from the
    // failed attempt.
    EXPECT_TRUE(std::filesystem::is_empty(system.home.folder.path() / "Desktop"));
}

TEST(OutputAudio, PercentagesNeverConvertUndefined) {
    struct Case {
        double fraction;
        std::int64_t percent;
    };
    // Converting a double to an integer type that cannot hold it is undefined in C++, so the value
    // has to be brought into 0 to 1 before the conversion, and NaN needs a case of its own, giving
    // 0. Rounding goes to the nearest whole percent: 0.005 is 0.5% and becomes 1, 0.004 becomes 0,
    // and 0.5625 becomes 56.
    const Case cases[] = {{0, 0},    {0.005, 1}, {0.004, 0}, {0.5625, 56},      {1, 100},     {1.7, 100},
                          {-0.3, 0}, {inf, 100}, {-inf, 0},  {std::nan(""), 0}, {1e300, 100}, {-1e300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(OutputAudio::percent(c.fraction), c.percent);
    }
    EXPECT_EQ(OutputAudio::fraction(50), 0.5);
    EXPECT_EQ(OutputAudio::fraction(1e308), 1);
    EXPECT_EQ(OutputAudio::fraction(-inf), 0);
    // In this direction NaN gives no value instead of 0, so a caller can tell it from a request
    // for silence. That fits the volume cases above, where setVolume refuses NaN but takes
    // infinity as the top.
    EXPECT_EQ(OutputAudio::fraction(std::nan("")), std::nullopt);
}
