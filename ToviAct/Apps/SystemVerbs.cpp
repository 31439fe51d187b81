// The system verbs: the Mac's own settings by the most direct way it has —
// the output device for volume and mute, media keys, a key combination, or
// one of the system's programs run as a child.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Apps/HomeFolders.h"
#include "ToviAct/Apps/OutputAudio.h"
#include "ToviAct/Apps/Subprocess.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviAct/Text/KeyboardLayout.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Desktop/SystemPrograms.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Clips/ScreenClipper.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviAct {

namespace {

using R = ToviCore::ActionResult;
using A = ToviCore::Action;
using Verb = ToviCore::SystemVerb;
namespace Program = ToviPlatform::SystemProgram;

// The system's special-key numbers of the media keys.
namespace MediaKey {
constexpr std::int32_t soundUp = 0;
constexpr std::int32_t soundDown = 1;
constexpr std::int32_t brightnessUp = 2;
constexpr std::int32_t brightnessDown = 3;
constexpr std::int32_t mute = 7;
constexpr std::int32_t playPause = 16;
constexpr std::int32_t next = 17;
constexpr std::int32_t previous = 18;
}  // namespace MediaKey

constexpr double volumeStep = 0.0625;

std::string volumeSentence(double fraction) { return "volume " + std::to_string(OutputAudio::percent(fraction)) + "%"; }

std::string onOff(bool on) { return on ? "on" : "off"; }

// The main display as a PNG on the Desktop, "Screenshot <date>.png", never
// over a file that is there: the program writes a hidden file of its own,
// which then takes the first free name (" 2", " 3" … within one second).
R screenshot(MacActuator& actuator, const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    namespace Files = ToviPlatform::Files;
    using ToviSense::ScreenClipper;
    static std::atomic<std::uint64_t> shots{0};
    const std::string failed =
        ToviPlatform::AssistantName::named("the screenshot failed (@NAME@ may need Screen Recording permission)");
    const Files::Path folder = HomeFolders::desktop();
    const std::string base =
        "Screenshot " + ToviPlatform::Dates::format(actuator.wallClock().date(), "yyyy-MM-dd 'at' HH.mm.ss");
    try {
        if (!Files::exists(folder)) Files::createFolder(folder);
    } catch (const Files::FileError&) {
        throw ActFailure(failed);
    }
    const Files::Path partial =
        ScreenClipper::partialName(folder / (base + " " + std::to_string(::getpid()) + "-" + std::to_string(++shots)));
    const auto done = actuator.childRuns().run({.program = std::string(Program::screencapture),
                                                .arguments = {"-x", partial.string()},
                                                .timeout = 10,
                                                .cancel = cancel});
    if (done.status != 0 || !Files::exists(partial)) {
        std::error_code ignored;  // a partial file the program left, if any
        std::filesystem::remove(partial, ignored);
        throw ActFailure(failed);
    }
    for (int tries = 0; tries < 1000; ++tries) {
        const auto final = ScreenClipper::freeName(folder, base, ".png");
        try {
            if (Files::moveNoReplace(partial, final))
                return R::success("saved a screenshot to " + final.string(), "shell", final.string());
        } catch (const Files::FileError&) {
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw ActFailure(failed);
}

// Control-Command-Q, the Q where the keyboard layout has it, at the HID tap.
R lockScreen(MacActuator& actuator, const ToviCore::CancelToken& cancel) {
    if (!actuator.canPostEvents())
        throw ActFailure(ToviPlatform::AssistantName::named("@NAME@ needs Accessibility to lock the screen"));
    const ToviCore::KeyCombo combo{.modifiers = {ToviCore::KeyModifier::control, ToviCore::KeyModifier::cmd},
                                   .key = "q"};
    const auto plan = KeyPlanner::plan(combo, true, actuator.keyboardLayout().resolver());
    if (!actuator.poster().keys(plan, EventDestination::hid(), &cancel)) throw ActFailure(std::string(stoppedMessage));
    return R::success("locked the screen", "hid-events");
}

}  // namespace

R MacActuator::media(std::int32_t key, const std::string& sentence, const ToviCore::CancelToken& cancel) {
    if (!canPostEvents())
        throw ActFailure(ToviPlatform::AssistantName::named("@NAME@ needs Accessibility to press media keys"));
    if (!poster().mediaKey(key, &cancel)) throw ActFailure(std::string(stoppedMessage));
    return R::success(sentence, "media-key");
}

R MacActuator::system(const A::System& act, const Acting& acting) {
    const auto& cancel = *acting.context.cancel;
    auto run = [&](std::string_view program, std::vector<std::string> arguments, double timeout) {
        return childRuns().run({.program = std::string(program),
                                .arguments = std::move(arguments),
                                .timeout = timeout,
                                .cancel = acting.context.cancel});
    };
    // A program's run worded as the shell verbs word it, its success sentence replaced.
    auto worded = [&](const SubprocessResult& done, std::string_view via, double timeout, std::string sentence) {
        R answer = result(done, via, timeout);
        if (answer.ok) answer.message = std::move(sentence);
        return answer;
    };
    auto appearance = [&](std::string_view to, std::string sentence) {
        const auto done = run(Program::osascript,
                              {"-e",
                               "tell application \"System Events\" to tell appearance preferences to set dark "
                               "mode to " +
                                   std::string(to)},
                              8);
        if (done.status != 0)
            throw ActFailure(ToviPlatform::AssistantName::named(
                "could not change the appearance; @NAME@ needs Automation permission for System Events (System "
                "Settings > Privacy & Security > Automation)"));
        return R::success(std::move(sentence), "applescript");
    };

    switch (act.verb) {
        case Verb::volumeUp:
        case Verb::volumeDown: {
            const bool up = act.verb == Verb::volumeUp;
            if (const auto now = OutputAudio::volume()) {
                const double next = std::clamp(*now + (up ? volumeStep : -volumeStep), 0.0, 1.0);
                if (OutputAudio::setVolume(next)) {
                    if (next > 0) (void)OutputAudio::setMuted(false);
                    return R::success(volumeSentence(next), "coreaudio");
                }
            }
            return media(up ? MediaKey::soundUp : MediaKey::soundDown, up ? "volume up" : "volume down", cancel);
        }
        case Verb::mute:
        case Verb::unmute: {
            const bool mute = act.verb == Verb::mute;
            if (OutputAudio::setMuted(mute)) return R::success(mute ? "muted" : "unmuted", "coreaudio");
            return media(MediaKey::mute, "toggled mute", cancel);
        }
        case Verb::setVolume: {
            const auto next = act.value ? OutputAudio::fraction(*act.value) : std::nullopt;
            if (!next) throw ActFailure("set_volume needs a value from 0 to 100");
            if (!OutputAudio::setVolume(*next))
                throw ActFailure(
                    ToviPlatform::AssistantName::named("the output device does not let @NAME@ set its volume"));
            (void)OutputAudio::setMuted(*next == 0);
            return R::success(volumeSentence(*next), "coreaudio");
        }
        case Verb::brightnessUp:
            return media(MediaKey::brightnessUp, "brightness up", cancel);
        case Verb::brightnessDown:
            return media(MediaKey::brightnessDown, "brightness down", cancel);
        case Verb::playPause:
            return media(MediaKey::playPause, "play/pause", cancel);
        case Verb::nextTrack:
            return media(MediaKey::next, "next track", cancel);
        case Verb::previousTrack:
            return media(MediaKey::previous, "previous track", cancel);
        case Verb::lockScreen:
            return lockScreen(*this, cancel);
        case Verb::sleepDisplay:
            return worded(run(Program::pmset, {"displaysleepnow"}, 5), "shell", 5, "display asleep");
        case Verb::screenshot:
            return screenshot(*this, acting.context.cancel);
        case Verb::missionControl:
            return worded(run(Program::open, {"-a", "Mission Control"}, 5), "workspace", 5, "opened Mission Control");
        case Verb::showDesktop:
            return worded(run(Program::missionControl, {"1"}, 5), "workspace", 5, "showing the desktop");
        case Verb::darkMode:
            return appearance("true", "dark mode on");
        case Verb::lightMode:
            return appearance("false", "light mode on");
        case Verb::toggleDarkMode:
            return appearance("not dark mode", "switched appearance");
        case Verb::doNotDisturbOn:
        case Verb::doNotDisturbOff: {
            const bool on = act.verb == Verb::doNotDisturbOn;
            const auto listed = run(Program::shortcuts, {"list"}, 4);
            const auto name = FocusShortcut::pick(Subprocess::outputLines(listed.output), on);
            if (!name)
                throw ActFailure(
                    ToviPlatform::AssistantName::named("macOS has no way for @NAME@ to switch Do Not Disturb ") +
                    onOff(on) + " directly. Make a shortcut in the Shortcuts app named \u201cDo Not Disturb " +
                    (on ? "On" : "Off") + ToviPlatform::AssistantName::named("\u201d and @NAME@ will use it"));
            const auto ran = run(Program::shortcuts, {"run", *name}, 10);
            if (ran.status != 0)
                throw ActFailure("the shortcut \u201c" + *name +
                                 "\u201d failed: " + ToviPlatform::Text::prefix(ran.output, 200));
            return R::success("Do Not Disturb " + onOff(on) + " (shortcut \u201c" + *name + "\u201d)", "shortcuts");
        }
        case Verb::emptyTrash: {
            const auto done = run(Program::osascript, {"-e", "tell application \"Finder\" to empty trash"}, 30);
            if (done.status != 0)
                throw ActFailure(ToviPlatform::AssistantName::named(
                    "could not empty the Trash; @NAME@ needs Automation permission for Finder"));
            return R::success("emptied the Trash", "applescript");
        }
    }
    throw ActFailure("that system action is not known");
}

}  // namespace ToviAct
