// The app verb: activate, hide, quit, force quit and relaunch an app named
// in words. The program itself and the parts of macOS are refused; a quit
// waits a bounded time and says when the app may be asking to save.
#include "ToviAct/Apps/AppIndex.h"
#include "ToviAct/Apps/AppMatcher.h"
#include "ToviAct/Apps/Launching.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace T = ToviPlatform::Text;
using ToviCore::ActionResult;
using ToviCore::AppVerb;

namespace {

constexpr double quitMS = 1500;
constexpr double forceQuitMS = 1000;
constexpr double relaunchMS = 3000;
constexpr std::size_t runningListed = 20;
constexpr std::string_view finderID = "com.apple.finder";
constexpr std::string_view useStop = "use the stop or quit control instead";

bool isSelfName(const std::string& lower) {
    return lower == T::lowercased(ToviCore::AssistantName::display) || lower == ToviCore::AssistantName::productWord;
}

std::string partOfMacOS(const std::string& name, std::string_view verb) {
    return name + ToviCore::AssistantName::named(" is part of macOS; @NAME@ does not ") + std::string(verb) + " it";
}

// Waits until the app reports itself terminated, the token fires or the limit passes.
bool waitUntilGone(std::int32_t pid, double limitMS, const MacActuator& actuator, const ToviCore::CancelToken& cancel) {
    auto gone = [pid] {
        const auto app = P::desktop().workspace().runningApplication(pid);
        return !app || app->terminated;
    };
    const double start = actuator.time().nowMS();
    while (true) {
        if (gone()) return true;
        if (cancel.isCancelled() || !(actuator.time().nowMS() - start < limitMS)) return false;
        if (!cancellableSleep(20, cancel, actuator.time().sleeper)) return gone();
    }
}

// Drops the index's running list however the verb ends.
struct ForgetRunning {
    ~ForgetRunning() { AppIndex::shared().invalidateRunning(); }
};

}  // namespace

ActionResult MacActuator::app(const Action::App& act, const Acting& acting) {
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    const AppVerb verb = act.verb;
    const std::string& name = act.name;
    const std::string trimmed = T::trimmed(name, T::CharSet::whitespaces);
    if (isSelfName(T::lowercased(trimmed))) throw ActFailure(std::string(useStop));
    const bool quitting = verb == AppVerb::quit || verb == AppVerb::forceQuit || verb == AppVerb::relaunch;
    if (quitting && AppIndex::systemNames().count(T::lowercased(AppMatcher::normalize(name))))
        throw ActFailure(partOfMacOS(trimmed, verb == AppVerb::relaunch ? "relaunch" : "quit"));
    if (verb == AppVerb::activate)
        if (auto entry = dockEntry(trimmed)) return launch(*entry, context);

    auto& index = AppIndex::shared();
    // A kind of app that several fit ("the browser"): the person says which.
    if (const auto fits = index.ambiguousKind(name, verb != AppVerb::activate); !fits.empty())
        throw ActFailure(AppIndex::whichOne(name, fits));
    std::optional<AppEntry> candidate = index.resolveRunning(name);
    std::optional<AppEntry> notOpen;
    if (!candidate && verb != AppVerb::activate) {
        const auto match = index.installedMatch(name);
        if (match.kind == AppIndex::InstalledMatch::Kind::running) candidate = match.entry;
        if (match.kind == AppIndex::InstalledMatch::Kind::notOpen && verb != AppVerb::relaunch) notOpen = match.entry;
    }
    const auto running = candidate && candidate->pid ? ProcessLiveness::app(*candidate->pid) : std::nullopt;

    if (running) {
        if (isTovi(*candidate)) throw ActFailure(std::string(useStop));
        checkAllowed(candidate->pid, verb == AppVerb::activate, context, candidate->bundleID);
        if (verb == AppVerb::activate) {
            ForgetRunning forget;
            return launch(*candidate, context);
        }
        ForgetRunning forget;
        auto& workspace = P::desktop().workspace();
        const std::string& shown = candidate->name;
        if (verb == AppVerb::hide) {
            (void)workspace.hide(running->pid);
            return ActionResult::success("hid " + shown, "workspace");
        }
        if (AppIndex::isProtected(shown, candidate->bundleID, candidate->pid))
            throw ActFailure(partOfMacOS(shown, "quit"));
        const bool finder = candidate->bundleID == finderID;
        if (finder && verb != AppVerb::relaunch) throw ActFailure("Finder always runs; use relaunch to restart it");
        if (verb == AppVerb::quit) {
            if (!workspace.terminate(running->pid)) throw ActFailure(shown + " refused to quit");
            const bool gone = waitUntilGone(running->pid, quitMS, *this, cancel);
            if (cancel.isCancelled()) throw ActFailure("stopped");
            if (gone) return ActionResult::success("quit " + shown, "workspace");
            return ActionResult::success(
                "asked " + shown + " to quit; it is still open \u2014 it may be asking to save changes", "workspace");
        }
        if (verb == AppVerb::forceQuit) {
            if (!workspace.forceTerminate(running->pid)) throw ActFailure(shown + " could not be force quit");
            (void)waitUntilGone(running->pid, forceQuitMS, *this, cancel);
            return ActionResult::success("force quit " + shown, "workspace");
        }
        // Relaunch.
        if (!running->bundlePath) throw ActFailure(shown + " has no app bundle to relaunch");
        (void)(finder ? workspace.forceTerminate(running->pid) : workspace.terminate(running->pid));
        const bool gone = waitUntilGone(running->pid, relaunchMS, *this, cancel);
        if (cancel.isCancelled()) throw ActFailure("stopped");
        if (!gone) throw ActFailure(shown + " did not quit (it may be asking to save changes); not relaunched");
        return launch(AppEntry{.name = shown,
                               .path = running->bundlePath,
                               .bundleID = candidate->bundleID,
                               .pid = std::nullopt,
                               .isHelper = false},
                      context);
    }

    if (verb == AppVerb::activate)
        if (auto entry = index.resolve(name)) return launch(*entry, context);
    if (notOpen) return ActionResult::success(notOpen->name + " was not open", "workspace");
    if (settings().companionPID) throw ActFailure("That app is not running.");
    const auto own = P::desktop().workspace().currentApplication().bundleIdentifier;
    std::vector<std::string> listed;
    for (const auto& entry : index.running()) {
        if (listed.size() == runningListed) break;
        if ((entry.pid && *entry.pid == Desktop::ownPID()) || (own && entry.bundleID == own) ||
            isSelfName(T::lowercased(entry.name)))
            continue;
        listed.push_back(entry.name);
    }
    throw ActFailure(name + " is not running. Running: " + T::joined(listed, ", "));
}

}  // namespace ToviAct
