// The macOS programs the agent runs, answered in the forms it sends them;
// every run is recorded. Other forms fail as the real program would refuse
// them.
#include <algorithm>
#include <fstream>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviSim/Facilities/WorldPixels.h"
#include "ToviSim/Facilities/internal/Facilities.h"

namespace ToviSim {
namespace {

ProgramOutcome success(std::string out = {}) { return ProgramOutcome{0, std::move(out), {}, false}; }
ProgramOutcome failure(std::string err, int status = 1) { return ProgramOutcome{status, {}, std::move(err), false}; }

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

class SimPrograms : public SystemPrograms {
public:
    explicit SimPrograms(std::shared_ptr<World> world) : world_(std::move(world)) {}

    bool serves(std::string_view program) override {
        for (auto p : {SystemProgram::osascript, SystemProgram::open, SystemProgram::mdfind, SystemProgram::shortcuts,
                       SystemProgram::screencapture, SystemProgram::pmset, SystemProgram::missionControl})
            if (p == program) return true;
        return false;
    }

    std::optional<ProgramOutcome> run(const ProgramRun& run) override {
        if (!serves(run.program)) return std::nullopt;
        // A screenshot paints the world, which takes the world's lock itself.
        std::optional<ProgramOutcome> shot;
        if (run.program == SystemProgram::screencapture) shot = screenshot(run);
        World::Tx tx(*world_);
        ProgramOutcome outcome = shot ? *shot : answer(tx, run);
        world_->programCalls.push_back(ProgramCall{run, outcome});
        return outcome;
    }

private:
    // screencapture [-x] path: the main display as a PNG file.
    ProgramOutcome screenshot(const ProgramRun& run) {
        std::vector<std::string> paths;
        for (const auto& a : run.arguments)
            if (!a.starts_with("-")) paths.push_back(a);
        if (paths.size() != 1) return failure("usage: screencapture [-x] file");
        std::uint32_t display = 0;
        {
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
            return failure("could not create image from display");
        }
        if (!png) return failure("could not create image from display");
        std::ofstream out(paths.front(), std::ios::binary | std::ios::trunc);
        out.write(png->data(), static_cast<std::streamsize>(png->size()));
        if (!out) return failure("could not write the file " + paths.front());
        return success();
    }

    ProgramOutcome answer(World::Tx& tx, const ProgramRun& run) {
        World& w = *world_;
        const auto& args = run.arguments;
        if (run.program == SystemProgram::osascript) {
            if (args.size() != 2 || args[0] != "-e") return failure("usage: osascript -e statement");
            const std::string& script = args[1];
            auto target = contains(script, "tell application \"System Events\"") ? "com.apple.systemevents"
                          : contains(script, "tell application \"Finder\"")      ? "com.apple.finder"
                                                                                 : "";
            if (!*target) return failure("execution error: this desktop does not run that script (-2741)");
            auto it = w.permissions.automation.find(target);
            if (it != w.permissions.automation.end() && it->second != AutomationStatus::granted)
                return failure(std::string("execution error: Not authorized to send Apple events to ") +
                               (target == std::string("com.apple.finder") ? "Finder" : "System Events") + ". (-1743)");
            if (contains(script, "set dark mode to")) {
                auto& global = w.preferences[std::string(PreferencesDomain::global)];
                bool dark = global.count("AppleInterfaceStyle") > 0;
                bool next = contains(script, "to true") ? true : contains(script, "to false") ? false : !dark;
                if (next) {
                    global["AppleInterfaceStyle"] = PlistValue("Dark");
                } else {
                    global.erase("AppleInterfaceStyle");
                }
                return success();
            }
            if (contains(script, "empty trash")) return success();
            return failure("execution error: this desktop does not run that script (-2741)");
        }
        if (run.program == SystemProgram::open) {
            if (args.size() == 2 && args[0] == "-a") {
                for (const auto& spec : w.scene.apps) {
                    std::string path =
                        spec.bundlePath.empty() ? "/Applications/" + spec.name + ".app" : spec.bundlePath;
                    if (path != args[1] && spec.name != args[1]) continue;
                    App* running = nullptr;
                    for (pid_t32 pid : w.appOrder)
                        if (!w.apps[pid].terminated && w.apps[pid].bundleID == spec.bundleID) running = &w.apps[pid];
                    if (!running) {
                        w.launchLocked(tx, spec, std::nullopt);
                        running = &w.apps[w.appOrder.back()];
                    }
                    w.activateLocked(tx, running->pid, false);
                    return success();
                }
                if (args[1] == "Mission Control") return success();
                return failure("Unable to find application named '" + args[1] + "'");
            }
            if (args.size() == 1) {
                w.openedURLs.push_back(args[0]);
                return success();
            }
            return failure("Usage: open [-a <application>] [filenames]");
        }
        if (run.program == SystemProgram::mdfind) {
            std::string out;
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
                if (std::find(w.scene.shortcuts.begin(), w.scene.shortcuts.end(), args[1]) != w.scene.shortcuts.end())
                    return success();
                return failure(
                    "Error: The operation couldn’t be completed. (WFBackgroundShortcutRunnerError error 1.)");
            }
            return failure("Error: unknown subcommand");
        }
        if (run.program == SystemProgram::pmset) {
            if (args.size() == 1 && args[0] == "displaysleepnow") {
                w.displayAsleep = true;
                return success();
            }
            return failure("Usage: pmset <options>");
        }
        if (run.program == SystemProgram::missionControl) return success();
        return failure("this desktop does not serve " + run.program);
    }

    std::shared_ptr<World> world_;
};

}  // namespace

std::shared_ptr<SystemPrograms> makeSystemPrograms(std::shared_ptr<World> world) {
    return std::make_shared<SimPrograms>(std::move(world));
}

}  // namespace ToviSim
