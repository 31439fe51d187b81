// The macOS programs the agent runs, answered in the forms it sends them;
// every run is recorded. Other forms fail as the real program would refuse
// them. A run takes the time the scene gives its program on the world's
// clock; a time-out or a cancellation before then kills it, and it does
// nothing of what it would have done at its end.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviSim/Facilities/WorldPixels.h"
#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

ProgramOutcome success(std::string out = {}) { return ProgramOutcome{.standardOutput = std::move(out)}; }
ProgramOutcome failure(std::string err, int status = 1) {
    return ProgramOutcome{.exitStatus = status, .standardError = std::move(err)};
}
// A run killed from outside before its end.
ProgramOutcome killed(bool timedOut) {
    // The exit status is -1 and exactly one of the two flags is set, so a caller can tell a
    // time-out from a cancellation.
    return ProgramOutcome{.exitStatus = -1, .timedOut = timedOut, .cancelled = !timedOut};
}

// A path among the arguments, read against the run's working folder.
std::string resolved(const ProgramRun& run, const std::string& path) {
    // An absolute path, or any path of a run without a working folder, comes back as given. With
    // the folder /tmp/a, b.txt becomes /tmp/a/b.txt.
    if (!run.workingDirectory || path.starts_with("/")) return path;
    return (std::filesystem::path(*run.workingDirectory) / path).string();
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// Each run goes through the same stages: takeTime lets the clock pass, then screenshot or answer
// does the work, and the outcome is recorded in programCalls. The work comes last so that a killed
// run has changed nothing.
class SimPrograms : public SystemPrograms {
public:
    explicit SimPrograms(std::shared_ptr<World> world) : world_(std::move(world)) {}

    // The list must agree with the branches of answer and the screenshot case in run: a program
    // added there but not here is never reached.
    bool serves(std::string_view program) override {
        for (auto p : {SystemProgram::osascript, SystemProgram::open, SystemProgram::mdfind, SystemProgram::shortcuts,
                       SystemProgram::screencapture, SystemProgram::pmset, SystemProgram::missionControl})
            if (p == program) return true;
        return false;
    }

    std::optional<ProgramOutcome> run(const ProgramRun& run) override {
        // A program that is not served gives no outcome at all and is not recorded, unlike a
        // served one that fails.
        if (!serves(run.program)) return std::nullopt;
        // An outcome from takeTime means the run was killed. It is recorded and returned before
        // any of the program's effects.
        if (auto ended = takeTime(run)) {
            World::Tx tx(*world_);
            world_->programCalls.push_back(ProgramCall{run, *ended});
            return ended;
        }
        // A screenshot paints the world, which takes the world's lock itself.
        std::optional<ProgramOutcome> shot;
        // The picture must be taken before the transaction below is opened, since painting needs
        // the same lock.
        if (run.program == SystemProgram::screencapture) shot = screenshot(run);
        World::Tx tx(*world_);
        // The effects of the program and the record of its call fall in one transaction, so no one
        // sees the one without the other.
        ProgramOutcome outcome = shot ? *shot : answer(tx, run);
        world_->programCalls.push_back(ProgramCall{run, outcome});
        return outcome;
    }

private:
    // Lets the run take its program's time on the clock, outside the lock;
    // the outcome of a run killed before its end (none: it went on to its end).
    std::optional<ProgramOutcome> takeTime(const ProgramRun& run) {
        const auto& cancel = run.cancel;
        // The cancel object is optional; without one the run can still end early by its time-out
        // or the world's stopping.
        auto cancelled = [&] { return cancel && cancel->isCancelled(); };
        // A run cancelled beforehand is killed even if its program would take no time.
        if (cancelled()) return killed(false);
        Timebase& clock = world_->clock;
        double seconds = 0, start = 0;
        std::uint64_t id = 0;
        {
            World::Tx tx(*world_);
            seconds = programSeconds(world_->system, run.program, run.arguments);
            // A program that takes no time returns here, so it is never listed as running and its
            // time-out is not looked at.
            if (seconds <= 0) return std::nullopt;
            start = clock.now();
            id = world_->newId();
            // The run is listed under a fresh id while it waits; the erase after the sleep comes
            // before every later return, so no ended run stays listed.
            world_->runningPrograms[id] = run;
        }
        // A time-out of zero or less means no limit. Both times are compared in World::millis, and
        // a tie lets the program finish: one of 5 seconds is killed at 2 with a limit of 2, but
        // ends normally with a limit of 5.
        const bool timesOut = run.timeoutSeconds > 0 && World::millis(run.timeoutSeconds) < World::millis(seconds);
        // The cancellation handler wakes the clock, so the sleeper can test its condition before
        // the due time. The transaction above is closed by now, which leaves the world free to
        // others during the wait.
        auto handler = cancel ? cancel->addHandler([&clock] { clock.wake(); }) : std::nullopt;
        // The world shutting down kills its programs as a cancellation does.
        const bool reached = clock.sleepUntil(start + (timesOut ? run.timeoutSeconds : seconds),
                                              [&] { return cancelled() || world_->stopping.load(); });
        // The handler refers to a local reference to the clock, so it is taken off before this
        // method returns.
        if (cancel) cancel->removeHandler(handler);
        World::Tx tx(*world_);
        world_->runningPrograms.erase(id);
        // The early end is tested first: a run stopped before its due time counts as cancelled
        // even when it also had a time-out ahead of it.
        if (!reached) return killed(false);
        if (timesOut) return killed(true);
        return std::nullopt;
    }

    // screencapture [-x] path: the main display as a PNG file.
    ProgramOutcome screenshot(const ProgramRun& run) {
        std::vector<std::string> paths;
        for (const auto& a : run.arguments)
            if (!a.starts_with("-")) paths.push_back(a);
        // Anything that starts with a dash is skipped as an option, and exactly one path must
        // remain.
        if (paths.size() != 1) return failure("usage: screencapture [-x] file");
        const std::string path = resolved(run, paths.front());
        std::uint32_t display = 0;
        {
            // This short transaction fetches the permission and the display id, and closes before
            // the capture, which takes the lock itself. With no displays the id stays 0.
            World::Tx tx(*world_);
            if (!world_->permissions.screenCapture) return failure("could not create image from display");
            if (!world_->displays.empty()) display = world_->displays.front().id;
        }
        auto pixels = pixelFacilities(world_);
        if (!pixels.capture) return failure("could not create image from display");
        std::optional<std::string> png;
        try {
            png = Png::encode(pixels.capture->captureDisplay(display).picture);
        } catch (const std::exception&) {
            // An exception from the capture or the encoder becomes an ordinary failed run, so it
            // does not reach the caller of run.
            return failure("could not create image from display");
        }
        if (!png) return failure("could not create image from display");
        // An existing file at the path is replaced. If it cannot be opened, the write leaves the
        // stream failed, and the test below reports it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(png->data(), static_cast<std::streamsize>(png->size()));
        if (!out) return failure("could not write the file " + path);
        return success();
    }

    // Answers every served program but screencapture, inside the caller's transaction. Nothing
    // here may wait or open a transaction of its own; a form that is not known ends in a failure
    // with the program's own kind of message.
    ProgramOutcome answer(World::Tx& tx, const ProgramRun& run) {
        World& w = *world_;
        const auto& args = run.arguments;
        if (run.program == SystemProgram::osascript) {
            // One statement, or the script on standard input (no arguments, or "-").
            const bool fromInput = (args.empty() || (args.size() == 1 && args[0] == "-")) && run.standardInput;
            // Past this check there is a script on standard input or exactly two arguments, so
            // reading args[1] below is in range.
            if (!fromInput && (args.size() != 2 || args[0] != "-e"))
                return failure("usage: osascript -e statement | osascript [-]");
            const std::string& script = fromInput ? *run.standardInput : args[1];
            // A plain activation is tried first and so is not subject to the automation check
            // below.
            if (auto app = activatedApp(script)) return activate(tx, *app);
            auto target = contains(script, "tell application \"System Events\"") ? "com.apple.systemevents"
                          : contains(script, "tell application \"Finder\"")      ? "com.apple.finder"
                                                                                 : "";
            if (!*target) return failure("execution error: this desktop does not run that script (-2741)");
            // Only an entry that is present and not granted refuses the script; a target with no
            // entry is let through.
            auto it = w.permissions.automation.find(target);
            if (it != w.permissions.automation.end() && it->second != AutomationStatus::granted)
                return failure(std::string("execution error: Not authorized to send Apple events to ") +
                               (target == std::string("com.apple.finder") ? "Finder" : "System Events") + ". (-1743)");
            if (contains(script, "set dark mode to")) {
                auto& global = w.preferences[std::string(PreferencesDomain::global)];
                // Dark mode is told by the presence of the key, not its value, which is why light
                // mode below erases it.
                bool dark = global.count("AppleInterfaceStyle") > 0;
                // A script that names neither true nor false toggles: with the key present, next
                // is false and the key is erased.
                bool next = contains(script, "to true") ? true : contains(script, "to false") ? false : !dark;
                if (next) {
                    global["AppleInterfaceStyle"] = PlistValue("Dark");
                } else {
                    global.erase("AppleInterfaceStyle");
                }
                return success();
            }
            // The count ends in a line break, so three items in the trash give 3 and a new line.
            if (contains(script, "count items of trash")) return success(std::to_string(w.system.trash.size()) + "\n");
            if (contains(script, "empty trash")) {
                w.system.trash.clear();
                return success();
            }
            return failure("execution error: this desktop does not run that script (-2741)");
        }
        if (run.program == SystemProgram::open) return open(tx, run);
        if (run.program == SystemProgram::mdfind) {
            std::string out;
            // Only the last argument is looked at. Any other query succeeds with no output, as a
            // search that found nothing.
            if (!args.empty() && contains(args.back(), "com.apple.application-bundle"))
                for (const auto& spec : w.scene.apps)
                    out += (spec.bundlePath.empty() ? "/Applications/" + spec.name + ".app" : spec.bundlePath) + "\n";
            return success(out);
        }
        if (run.program == SystemProgram::shortcuts) {
            if (args.size() == 1 && args[0] == "list") {
                std::string out;
                for (const auto& name : w.scene.shortcuts) out += name + "\n";
                return success(out);
            }
            if (args.size() == 2 && args[0] == "run") {
                // The name must equal one of the scene's shortcuts exactly. One that
                // doNotDisturbSwitchOf recognises also sets that state; the others succeed without
                // effect.
                if (std::find(w.scene.shortcuts.begin(), w.scene.shortcuts.end(), args[1]) != w.scene.shortcuts.end()) {
                    if (auto on = doNotDisturbSwitchOf(args[1])) {
                        w.system.doNotDisturb = *on;
                        w.settingsChanged(tx);
                    }
                    return success();
                }
                return failure(
                    "Error: The operation couldn’t be completed. (WFBackgroundShortcutRunnerError error 1.)");
            }
            return failure("Error: unknown subcommand");
        }
        if (run.program == SystemProgram::pmset) {
            if (args.size() == 1 && args[0] == "displaysleepnow") {
                // The notice is sent only when the displays were awake, so a second run succeeds
                // without telling the watchers again. The test must come before the flag is set.
                if (!w.displayAsleep) w.sessionNotice(tx, SessionNotice::screensDidSleep);
                w.displayAsleep = true;
                return success();
            }
            return failure("Usage: pmset <options>");
        }
        if (run.program == SystemProgram::missionControl) return success();
        return failure("this desktop does not serve " + run.program);
    }

    // open -a app [file…] | open file-or-URL…: handed to the app as the workspace opens them, the app
    // coming forward by the open program's way; what the app then makes of a file (an alert) is its
    // own, and the program succeeds. A file named by a relative path is the working folder's.
    ProgramOutcome open(World::Tx& tx, const ProgramRun& run) {
        World& w = *world_;
        const auto& args = run.arguments;
        std::optional<std::string> appPath;
        std::size_t first = 0;
        if (args.size() >= 2 && args[0] == "-a") {
            // The files begin after the option and the app's name; without the option they begin
            // at the first argument.
            first = 2;
            // Mission Control is accepted without being among the scene's apps, and changes
            // nothing in the world.
            if (args[1] == "Mission Control" && args.size() == 2) return success();
            // The argument may be either the bundle path or the name of an app; in both cases the
            // bundle path is what is kept.
            for (const auto& spec : w.scene.apps)
                if (bundlePathOf(spec) == args[1] || spec.name == args[1]) appPath = bundlePathOf(spec);
            if (!appPath) return failure("Unable to find application named '" + args[1] + "'");
        }
        if (first >= args.size() && !appPath) return failure("Usage: open [-a <application>] [filenames]");
        std::vector<std::string> urls;
        for (std::size_t i = first; i < args.size(); ++i) {
            if (args[i].starts_with("-")) return failure("Usage: open [-a <application>] [filenames]");
            // A colon marks an argument as a URL and keeps it as written. One without, such as
            // notes.txt, is a file path and is read against the working folder.
            const bool url = args[i].find(':') != std::string::npos;
            const std::string named = url ? args[i] : resolved(run, args[i]);
            // The argument is noted before the checks below, so openedURLs also holds one that is
            // then skipped or has no handler.
            w.openedURLs.push_back(named);
            if (!url && !named.starts_with("/")) continue;  // no folder to read it against
            urls.push_back(url ? named : FileURLs::fileURL(named));
            // Without a named app each URL needs a handler. The first one lacking it fails the
            // whole run before anything is opened, since opening happens only after the loop.
            if (!appPath && !w.handlerFor(urls.back()))
                return failure("No application knows how to open URL " + urls.back() + ".");
        }
        // A named app with nothing left to open is just opened. This also covers the case where
        // each file given was skipped in the loop.
        if (appPath && urls.empty()) {
            w.openApplicationLocked(tx, *appPath, true, ActivationWay::openCommand, nullptr);
        } else if (!urls.empty()) {
            // All URLs go over in one call, with the named app if there is one; otherwise appPath
            // is empty.
            w.openURLsLocked(tx, urls, appPath, true, ActivationWay::openCommand, nullptr);
        }
        return success();
    }

    // The app a `tell application "…" to activate` script (on one line or three) names.
    static std::optional<std::string> activatedApp(const std::string& script) {
        constexpr std::string_view tell = "tell application \"";
        const auto at = script.find(tell);
        // Only spaces, tabs and line breaks may stand before the tell, so a longer script that
        // mentions an app further on is not taken for an activation.
        if (at == std::string::npos || script.substr(0, at).find_first_not_of(" \t\n") != std::string::npos)
            return std::nullopt;
        const auto end = script.find('"', at + tell.size());
        if (end == std::string::npos) return std::nullopt;
        std::string rest, word;
        // Reading word by word turns line breaks and repeated spaces into single spaces, so the
        // three-line form also compares as one fixed string.
        std::istringstream words(script.substr(end + 1));
        while (words >> word) rest += (rest.empty() ? "" : " ") + word;
        if (rest != "to activate" && rest != "activate end tell") return std::nullopt;
        // The name is what lies between the quotes. For a script starting with tell application
        // "Notes", the opening part is 18 long and the closing quote is at 23, which leaves 5
        // characters.
        return script.substr(at + tell.size(), end - at - tell.size());
    }

    // AppleScript's activate: the app launches when it is not running and comes forward.
    ProgramOutcome activate(World::Tx& tx, const std::string& name) {
        World& w = *world_;
        // The name must belong to an app of the scene; otherwise the run fails and nothing is
        // launched.
        const AppSpec* spec = w.specFor(name);
        if (!spec) return failure("execution error: Can’t get application \"" + name + "\". (-1728)");
        App* running = nullptr;
        // Terminated apps may still be in appOrder, so they are passed over. If several live ones
        // share the bundle id, the last in the order is taken.
        for (pid_t32 pid : w.appOrder)
            if (!w.apps[pid].terminated && w.apps[pid].bundleID == spec->bundleID) running = &w.apps[pid];
        if (!running) {
            w.launchLocked(tx, *spec, std::nullopt);
            // This relies on launchLocked putting the new app at the end of appOrder; a change to
            // that order would bring the wrong app forward.
            running = &w.apps[w.appOrder.back()];
        }
        // A fresh launch and an app already running both end here, so both come forward by the
        // AppleScript way.
        w.activateBy(tx, running->pid, ActivationWay::appleScript);
        return success();
    }

    std::shared_ptr<World> world_;
};

}  // namespace

std::shared_ptr<SystemPrograms> makeSystemPrograms(std::shared_ptr<World> world) {
    return std::make_shared<SimPrograms>(std::move(world));
}

}  // namespace ToviSim
