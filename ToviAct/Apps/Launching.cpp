// Launching an app and bringing it forward: the running copy climbs the
// activation ladder (plain activation, the accessibility front flag, the
// workspace's open, the open tool), a copy that is not running is started
// through the workspace and waited for; then a window is shown.
#include "ToviAct/Apps/Launching.h"

#include <sys/stat.h>
#include <unistd.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Apps/AppIndex.h"
#include "ToviAct/Apps/Subprocess.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/SwitchWindow.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using ToviCore::ActionResult;

namespace {

// Given to the application element and again to each window before it is queried, so an app that
// does not respond holds a step up only briefly.
constexpr float axTimeout = 0.25F;

bool isFront(std::int32_t pid) { return Desktop::frontmostPID() == pid; }

// One wording for a cancelled task. It throws, so the code after a call to it runs only when the
// token had not fired at that check.
[[noreturn]] void failStopped() { throw ActFailure("stopped"); }

}  // namespace

namespace Launching {

// stat follows symbolic links, so a link is judged by its target and a dangling one gives none.
// access also succeeds for a folder that may be searched, so isExecutable speaks of a program only
// when isDirectory is false.
std::optional<OpenClassifier::Inspection> inspectFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return OpenClassifier::Inspection{.isDirectory = S_ISDIR(info.st_mode),
                                      .isExecutable = ::access(path.c_str(), X_OK) == 0};
}

std::vector<ElementWindowCheck::Row> liveWindowRows() {
    auto rows = Desktop::checkRows(Desktop::readWindows());
    // A row with a width of -5 leaves here with 0, so the visibility checks fed from this list
    // meet no negative sizes.
    for (auto& row : rows) {
        row.bounds.w = std::max(0.0, row.bounds.w);
        row.bounds.h = std::max(0.0, row.bounds.h);
    }
    return rows;
}

// None and 0 are different answers: none means the read failed or gave something other than a
// list, 0 means the app answered and has no windows. showAWindow hands that difference on to
// shouldReopen.
std::optional<std::size_t> axWindowCount(std::int32_t pid) {
    const auto app = AX::application(pid, axTimeout);
    const auto read = AX::read(app, P::AXAttr::windows);
    if (!read.value) return std::nullopt;
    const auto* list = read.value->as<P::AttributeValue::Array>();
    if (!list) return std::nullopt;
    return list->size();
}

// Either source is enough. The answer keeps window titles out of notes and app names out of the
// open verb's not-found message.
bool companionMode(const MacActuator& actuator, const ActContext& context) {
    return context.companionPID.has_value() || actuator.settings().companionPID.has_value();
}

// Begins with "; " because launch appends it to its own sentence: a window titled Plan gives
// "switched to Notes; restored its minimised window “Plan”". An empty title adds no quotes.
std::string minimisedNote(const std::string& title, bool companion) {
    std::string note = "; restored its minimised window";
    const std::string shown = P::Text::prefix(title, titleQuoted);
    if (!companion && !shown.empty()) note += " \u201c" + shown + "\u201d";
    return note;
}

std::string restoreMinimised(std::int32_t pid, bool companion, ActContext& context) {
    if (WindowMatch::frontWindowID(pid, liveWindowRows())) return "";
    const auto app = AX::application(pid, axTimeout);
    const auto read = AX::read(app, P::AXAttr::windows);
    if (!read.value) return "";
    for (const auto& window : AX::elements(read.value)) {
        AX::setTimeout(window, axTimeout);
        // A minimised state that cannot be read is not equal to true, so that window is passed
        // over like an open one.
        if (AX::boolean(window, P::AXAttr::minimized) != true) continue;
        (void)AX::set(window, P::AXAttr::minimized, false);
        (void)AX::perform(window, P::AXAction::raise);
        // Window data cached before this point no longer matches the screen.
        Desktop::invalidateCaches(&context);
        return minimisedNote(AX::string(window, P::AXAttr::title).value_or(""), companion);
    }
    return "";
}

// Blocks until the workspace reports or the token fires. True means the report carried no error,
// false that it did, none that the task was cancelled. The completion holds its own copy of done
// because it may run after this call has returned.
std::optional<bool> openBundle(const MacActuator& actuator, const std::string& path, bool addsToRecentItems,
                               ActContext& context) {
    return awaitCancellable<bool>(*context.cancel, actuator.time().sleeper, [&](std::function<void(bool)> done) {
        P::desktop().workspace().openApplication(
            path, P::OpenConfiguration{.activates = true, .addsToRecentItems = addsToRecentItems},
            [done](const P::OpenOutcome& outcome) { done(!outcome.error); });
    });
}

// Tries the mildest means first: restore a minimised window, accept one that is already visible,
// and only then ask the app to open one. The result is either empty or a note starting with "; ".
std::string showAWindow(const MacActuator& actuator, const P::RunningApplication& app, bool alreadySent,
                        ActContext& context) {
    if (auto note = restoreMinimised(app.pid, companionMode(actuator, context), context); !note.empty()) return note;
    if (ReopenDecision::hasVisibleWindow(app.pid, liveWindowRows())) return "";
    const auto own = P::desktop().workspace().currentApplication();
    // Another process of the same bundle counts as this program too. Testing that
    // app.bundleIdentifier is set keeps two missing identifiers from comparing equal.
    const bool isSelf =
        app.pid == Desktop::ownPID() || (app.bundleIdentifier && app.bundleIdentifier == own.bundleIdentifier);
    const auto count = axWindowCount(app.pid);
    if (!ReopenDecision::shouldReopen(isSelf, app.activationPolicy == P::ActivationPolicy::regular, false,
                                      app.finishedLaunching, count))
        return "";
    // When the ladder got through by openApplication or the open tool, the app has already had an
    // open request; no second one is sent and only the wait below remains.
    if (!alreadySent) {
        if (!app.bundlePath) return "";
        (void)openBundle(actuator, *app.bundlePath, false, context);
    }
    const auto& cancel = *context.cancel;
    // openBundle also returns when the token fires, so the token is asked again before the wait.
    if (cancel.isCancelled()) return "";
    const bool shown = poll(windowWaitMS, 20, cancel, actuator.time(),
                            [&] { return ReopenDecision::hasVisibleWindow(app.pid, liveWindowRows()); });
    // Done whether or not a window came, since the app may have changed its windows in either
    // case.
    Desktop::invalidateCaches(&context);
    return shown ? "; opened its window" : "; asked it to open a window, none yet; look again";
}

}  // namespace Launching

// Tries one rung after another and returns the text for the way that worked. None means either
// that the token fired or that the rungs ran out; launch asks the token to tell the two apart. The
// `used` output is written only when a rung succeeded.
std::optional<std::string> MacActuator::activateLadder(const P::RunningApplication& app,
                                                       const std::optional<std::string>& path, bool skipFirst,
                                                       ActContext& context, std::optional<ActivationRung>* used) {
    auto& workspace = P::desktop().workspace();
    const auto& cancel = *context.cancel;
    // An app already in front needs no rung. `used` stays unset, so launch counts no open request
    // as sent and showAWindow may still make one.
    if (isFront(app.pid)) return std::string(ActivationRungs::via(ActivationRung::activate));
    if (app.hidden) (void)workspace.unhide(app.pid);
    const auto self = workspace.currentApplication();
    // The order depends on whether this process is active now. The same snapshot later picks the
    // form of the activate rung, so the two agree.
    auto rungs = ActivationRungs::order(self.active);
    // For a copy that launch has just started: its open request already asked for activation, so
    // the plain rung is left out.
    if (skipFirst) std::erase(rungs, ActivationRung::activate);
    for (const auto rung : rungs) {
        if (cancel.isCancelled()) return std::nullopt;
        switch (rung) {
            case ActivationRung::activate:
                // While this process is active it first yields its activation to the target, and
                // only then is the target activated from it; the yield has to come first to have
                // any effect on that request.
                if (self.active) {
                    workspace.yieldActivation(app.pid);
                    (void)workspace.activateFrom(app.pid, self.pid, P::ActivationOptions::none);
                } else {
                    (void)workspace.activate(app.pid, P::ActivationOptions::none);
                }
                break;
            case ActivationRung::axFrontmost: {
                const auto element = AX::application(app.pid, 0.25F);
                (void)AX::set(element, P::AXAttr::frontmost, true);
                // The raise is an extra: an app with neither a main nor a focused window gets the
                // front flag alone.
                auto window = AX::element(element, P::AXAttr::mainWindow);
                if (!window) window = AX::element(element, P::AXAttr::focusedWindow);
                if (window) {
                    AX::setTimeout(*window, 0.25F);
                    (void)AX::perform(*window, P::AXAction::raise);
                }
                break;
            }
            case ActivationRung::openApplication:
                // continue moves on to the next rung and skips the poll after the switch, so a
                // rung without a path costs no wait. A break here would spend up to 300 ms on a
                // step that did nothing.
                if (!path) continue;
                (void)Launching::openBundle(*this, *path, true, context);
                break;
            case ActivationRung::openCLI:
                if (!path) continue;
                // Its outcome does not matter: the front decides.
                (void)childRuns().run({.program = std::string(P::SystemProgram::open),
                                       .arguments = {"-a", *path},
                                       .timeout = Launching::openToolSeconds,
                                       .cancel = context.cancel});
                break;
        }
        // The front decides, not what the rung's calls returned. Four failing rungs at 300 ms each
        // spend about 1.2 s in this wait alone.
        if (poll(Launching::frontWaitMS, 10, cancel, time(), [&] { return isFront(app.pid); })) {
            if (used) *used = rung;
            return std::string(ActivationRungs::via(rung));
        }
    }
    return std::nullopt;
}

// Returns only after the app was seen in front, and noteActivated is called only then; the other
// endings throw.
ActionResult MacActuator::launch(const AppEntry& entry, ActContext& context) {
    const auto& cancel = *context.cancel;
    auto& workspace = P::desktop().workspace();
    std::optional<P::RunningApplication> running;
    // The entry's pid may belong to a process that has ended; the running copy is then looked up
    // by bundle identifier and path.
    if (entry.pid) running = ProcessLiveness::app(*entry.pid);
    if (!running) running = ProcessLiveness::liveInstance(entry.bundleID, entry.path);

    if (running) {
        if (running->pid == Desktop::ownPID())
            throw ActFailure(ToviCore::AssistantName::named("@NAME@ is already open"));
        // Comes before the ladder, so a refused app is neither unhidden nor activated.
        checkAllowed(running->pid, true, context, entry.bundleID);
        const std::string name = running->localizedName.value_or(entry.name);
        // The running copy's own bundle wins over the entry's, so the rungs that open by path
        // address the copy that is running.
        const auto path = running->bundlePath ? running->bundlePath : entry.path;
        std::optional<ActivationRung> used;
        const auto via = activateLadder(*running, path, false, context, &used);
        if (!via) {
            if (cancel.isCancelled()) failStopped();
            throw ActFailure(name + " did not come to the front; try app activate once more, or tell the person");
        }
        noteActivated(running->pid);
        const bool sent = used == ActivationRung::openApplication || used == ActivationRung::openCLI;
        // The first reading predates the ladder, during which the app may have been unhidden or
        // finished launching. It still serves when the process cannot be read again.
        const auto now = ProcessLiveness::app(running->pid).value_or(*running);
        return ActionResult::success("switched to " + name + Launching::showAWindow(*this, now, sent, context), *via);
    }

    const auto path = ProcessLiveness::bundleToOpen(entry.path, entry.bundleID);
    if (!path) throw ActFailure(entry.name + " has no app bundle to open");
    // A protected app is refused before it is started, not only once it runs.
    checkAllowed(std::nullopt, true, context, AppIndex::bundleIDOf(entry, AppIndex::desktopBundles()));

    struct Started {
        std::optional<std::int32_t> pid;
        std::optional<std::string> error;
    };
    const auto started = awaitCancellable<Started>(cancel, time().sleeper, [&](std::function<void(Started)> done) {
        workspace.openApplication(*path, P::OpenConfiguration{.activates = true},
                                  [done](const P::OpenOutcome& outcome) {
                                      done({outcome.pid, outcome.error});
                                  });
    });
    // Comes before the outcome is looked at, because the throws below would otherwise leave the
    // index with a list of running apps from before the open.
    AppIndex::shared().invalidateRunning();
    if (!started) failStopped();
    if (started->error) throw ActFailure("could not open " + entry.name + ": " + *started->error);
    if (!started->pid) throw ActFailure(entry.name + " did not start");
    // A pid below 1 gets through here, but it ends the wait below at once and counts as not alive
    // in the last check.
    const std::int32_t pid = *started->pid;
    // The earlier check had only a bundle identifier to go by; this one has the process that
    // actually started.
    checkAllowed(pid, true, context);
    (void)poll(Launching::startedWaitMS, 20, cancel, time(),
               [&] { return pid < 1 || isFront(pid) || !ProcessLiveness::isAlive(pid); });
    if (isFront(pid)) {
        // A cancelled task reports "stopped" even though the app has already come forward.
        if (cancel.isCancelled()) failStopped();
        noteActivated(pid);
        return ActionResult::success("opened " + entry.name, "workspace");
    }
    if (!cancel.isCancelled())
        if (const auto app = ProcessLiveness::app(pid))
            if (const auto via = activateLadder(*app, path, true, context)) {
                if (cancel.isCancelled()) failStopped();
                noteActivated(pid);
                return ActionResult::success("opened " + entry.name, *via);
            }
    // The order picks the message: a cancelled task first, then a process that is gone, and last
    // one that runs but stayed behind.
    if (cancel.isCancelled()) failStopped();
    if (pid < 1 || !ProcessLiveness::isAlive(pid)) throw ActFailure(entry.name + " quit right after starting");
    throw ActFailure(entry.name +
                     " started but did not come to the front; if it is the app that was meant, try app activate");
}

}  // namespace ToviAct
