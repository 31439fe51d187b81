// The checks every verb makes before and after it touches another app: the
// companion scope and the protected apps, the process acted on, the app
// that takes keys when the action names no target, a fast accessibility
// press, and the short wait that lets an app take up posted events.
#include <algorithm>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/MousePlanner.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

namespace {

constexpr std::string_view outsideCompanion = "That control is outside the app selected for Vudo & Ravod.";
const std::string protectedApp =
    ToviCore::AssistantName::named("that app is on the list @NAME@ does not look at or touch");
constexpr std::string_view noApp = "there is no app in front to send that to; open or switch to an app first";
constexpr std::string_view systemDialog = "a system dialog has the keyboard; that one is for you";
constexpr std::string_view appQuit = "the app this was meant for has quit; look again";
// In milliseconds, unlike the repeat limit below, which is compared with seconds.
constexpr double keyHolderWindowMS = 2000;
constexpr float fastTimeout = 0.025f;
constexpr float drainTimeout = 0.15f;
constexpr double repeatSeconds = 0.15;

std::string nameOr(std::int32_t pid, const char* fallback, ActContext& context) {
    auto app = Desktop::runningApp(pid, &context);
    return app && app->localizedName ? *app->localizedName : std::string(fallback);
}

}  // namespace

// Throws when the action may not go on. The companion scope comes first, so a step outside it is
// refused before its target is noted; the protected list is then checked by the given identifier
// and by the one the running process reports.
void MacActuator::checkAllowed(std::optional<std::int32_t> pid, bool launching, ActContext& context,
                               const std::optional<std::string>& bundleID) {
    if (!launching) {
        // The action's own companion takes precedence over the one in the settings.
        const auto companion = context.companionPID ? context.companionPID : settings().companionPID;
        // With a companion set, an unknown pid is refused as well, since it cannot be shown to be
        // the selected app.
        if (companion && (!pid || *pid != *companion)) throw ActFailure(std::string(outsideCompanion));
    }
    noteTarget(pid, &context);
    const auto protectedIDs = settings().protectedBundleIDs;
    // Checked before the return for a missing pid, so that an app not yet running can be refused
    // by its identifier.
    if (bundleID && protectedIDs.count(*bundleID)) throw ActFailure(protectedApp);
    if (!pid) return;
    if (protectedIDs.empty()) return;
    const auto app = Desktop::runningApp(*pid, &context);
    if (app && app->bundleIdentifier && protectedIDs.count(*app->bundleIdentifier)) throw ActFailure(protectedApp);
}

void MacActuator::noteTarget(std::optional<std::int32_t> pid, ActContext* context) {
    if (!pid || *pid < 1) return;
    if (context) context->setPID(*pid);
    // Our own process is still set on the context above, but it does not replace the last other
    // app acted on.
    if (*pid == Desktop::ownPID()) return;
    const double now = sinceStartMS() / 1000;
    std::lock_guard<std::mutex> guard(lock_);
    lastActed_ = Acted{*pid, now};
}

std::optional<std::int32_t> MacActuator::lastActedPID() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!lastActed_) return std::nullopt;
    return lastActed_->pid;
}

void MacActuator::noteActivated(std::int32_t pid) {
    if (pid < 1 || pid == Desktop::ownPID()) return;
    // Looked up without a context, and before the lock is taken, so the lock covers only the write
    // to the log.
    const auto app = ProcessLiveness::app(pid);
    if (!app || app->activationPolicy != P::ActivationPolicy::regular) return;
    std::lock_guard<std::mutex> guard(lock_);
    activations_.record(pid);
}

// Chooses the process for keys sent without a named target, or throws the reason there is none.
// With adopt true, a recent keyboard takeover goes into the shared activation log and a switch
// back is noted on the context; with adopt false, the same choice is worked out without either
// change.
std::int32_t MacActuator::untargetedPID(const Observation* observation, bool adopt, ActContext& context) {
    if (!observation) throw ActFailure(std::string(noApp));
    const std::int32_t own = Desktop::ownPID();
    const std::optional<std::int32_t> front = Desktop::frontmostPID(&context);
    const std::optional<std::int32_t> focused = Desktop::focusedAppPID(&context);
    const bool focusedOther = focused && *focused != own;

    if (focusedOther) {
        const auto app = Desktop::runningApp(*focused, &context);
        std::optional<std::string> name;
        if (app) name = app->localizedName ? app->localizedName : Desktop::processName(*focused, &context);
        if (KeyboardHolders::isSystemAgent(name, app ? app->bundleIdentifier : std::nullopt))
            throw ActFailure(std::string(systemDialog));
    }
    // A panel of another app holds the keyboard while this one is in front.
    const bool panelFocused = focusedOther && focused != front;

    std::vector<std::int32_t> candidates;
    std::optional<std::int32_t> target;
    if (observation->id == 0) {
        if (observation->app) target = observation->app->pid;
        // With observation id 0 no snapshot or activation log is consulted: a live panel holding
        // the keyboard wins outright unless it is off limits.
        if (panelFocused && ProcessLiveness::isAlive(*focused)) {
            if (holderIsOffLimits(*focused, target)) throw ActFailure(std::string(systemDialog));
            return *focused;
        }
    } else {
        // Just after a launcher combination the app that took the keyboard counts as the newest activation.
        std::optional<KeyHolder> holder;
        {
            std::lock_guard<std::mutex> guard(lock_);
            holder = lastKeyHolder_;
        }
        // The process recorded in the snapshot is preferred to the app named by the observation,
        // which serves only when there is no snapshot.
        if (auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(observation->id))
            target = snapshot->pid;
        else if (observation->app)
            target = observation->app->pid;
        // All conditions must hold: for a holder noted at 5000 ms, 6500 still counts (1500 < 2000)
        // but 7000 does not. An app that already had the keyboard before did not just take it.
        const bool tookKeyboard = panelFocused && holder && time_.nowMS() - holder->ms < keyHolderWindowMS &&
                                  holder->holderBefore != focused && !holderIsOffLimits(*focused, target);
        // The takeover must be recorded before the log is read below, or this call would choose
        // without it.
        if (tookKeyboard && adopt) {
            std::lock_guard<std::mutex> guard(lock_);
            activations_.record(*focused);
        }
        const ActivationLog log = activations();
        // Activations logged for a different observation say nothing about this one, so they add
        // no candidates.
        if (log.observationID == observation->id) candidates = log.pids();
        // The preview makes the takeover newest in its local list instead of the shared log:
        // candidates 7, 9 with 7 focused become 9, 7.
        if (tookKeyboard && !adopt) {
            std::erase(candidates, *focused);
            candidates.push_back(*focused);
        }
    }

    const auto decision = InputTarget::choose(target, candidates, front, focused, own, ProcessLiveness::isAlive);
    if (!decision) {
        // A focused panel implies a known focused pid, so reading it here is valid; the message
        // names that app rather than claiming the target has quit.
        if (panelFocused)
            throw ActFailure("another app's panel has the keyboard (" + nameOr(*focused, "another app", context) +
                             "); look again");
        throw ActFailure(std::string(appQuit));
    }
    if (decision->bringBack && adopt)
        context.addNote("brought " + nameOr(decision->pid, "the app", context) + " back to the front");
    return decision->pid;
}

// Previews where untargeted keys would go. It uses a context of its own and no adoption, so
// whatever the choice notes on the context ends with this call.
std::optional<ToviCore::AppInfo> MacActuator::untargetedInputApp(const Observation* observation) {
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    try {
        const std::int32_t pid = untargetedPID(observation, false, context);
        if (auto app = Desktop::runningApp(pid, &context)) return AX::appInfo(*app);
    } catch (const ActFailure&) {
        // A refusal means there is no app to name.
    }
    return std::nullopt;
}

// Presses with a short time-out so that a slow app does not hold up the caller. A guarded second
// press of the same element within 0.15 s keeps the ordinary time-out and returns its error
// unaltered: after a press at 10.00 s, one at 10.10 is a repeat and one at 10.20 is not.
P::AXError MacActuator::pressFast(const P::Element& element, std::string_view action, bool guardRepeats) {
    const std::string key = elementKey(element);
    const double now = sinceStartMS() / 1000;
    bool repeat = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        repeat = guardRepeats && lastPress_ && lastPress_->key == key && now - lastPress_->time < repeatSeconds;
        // Recorded for repeats and unguarded presses too, so the interval runs from the latest
        // press, not the first. The lock ends before the app is called.
        lastPress_ = Press{key, now};
    }
    if (repeat) return AX::perform(element, action);
    AX::setTimeout(element, fastTimeout);
    const P::AXError error = AX::perform(element, action);
    // The time-out stays with the element, so it is put back before later calls use it.
    AX::setTimeout(element, AX::defaultTimeout);
    // The app took the action but did not answer within the short time-out.
    return error == P::AXErrors::cannotComplete ? P::AXErrors::success : error;
}

// Gives an app time to take up recently posted events, at most once per post. It waits out the
// rest of the minimum gap, then asks the app for its focused element. For a post at 1000 ms to pid
// 42, a call at 1008 for 42 sleeps 12 ms, while a call for pid 50 returns at once.
void MacActuator::drainPostedEvents(std::optional<std::int32_t> target, const ToviCore::CancelToken& cancel) {
    const auto last = poster_->lastPost();
    if (!last) return;
    const auto wait = EventOrdering::waitMS(time_.nowMS(), last->ms, last->pid, target);
    if (!wait) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Marked under the lock before the sleep, so a second caller arriving meanwhile does not
        // wait for the same post.
        if (drainedPostMS_ && *drainedPostMS_ >= last->ms) return;
        drainedPostMS_ = last->ms;
    }
    // A wait of 0 skips the sleep but still goes on to the query; a cancelled sleep ends the call.
    if (*wait > 0 && !cancellableSleep(*wait, cancel, time_.sleeper)) return;
    // The post's own process is preferred, with the target filling in when the post has none. The
    // answer to the query below is discarded; it is made for the exchange with the app, under its
    // own short time-out.
    const auto pid = last->pid ? last->pid : target;
    if (!pid || cancel.isCancelled()) return;
    (void)AX::value(AX::application(*pid, drainTimeout), P::AXAttr::focusedUIElement);
}

}  // namespace ToviAct
