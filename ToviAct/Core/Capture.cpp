// The capture and record verbs: which rectangle of the screen is taken
// (ClipArea), the protected apps kept out of it, and the injected clipping
// service run under a deadline on the actuator's clock; a service past its
// deadline is cancelled and waited for, so nothing of it outlives the step.
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <exception>
#include <memory>
#include <variant>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAct/Core/ClipArea.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/Geometry.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/Wording.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ActionResult = ToviCore::ActionResult;
using Action = ToviCore::Action;
namespace AX = ToviAX::AX;
using ToviCore::Rect;

namespace {

// The limit for one picture; a recording gets it on top of its own length.
constexpr double stillLimitMS = 10000;
// Counted from the last paste key. The finished clip is copied, so a paste still under way could
// otherwise pick up the clip in place of what was meant.
constexpr double pasteSettleMS = 300;
// Bounds the walk up the parents, so a very deep or circular tree cannot hold up the action.
constexpr int ancestorsWalked = 40;
constexpr const char* attachHint = ": to attach it, click where it should go (an email body, a message) and key cmd+v";

// Raised only by the deadline.
struct ClipTimeout {};

using Outcome = std::variant<ToviCore::ClipFile, std::exception_ptr>;

Rect absolute(Rect r) {
    r.w = std::abs(r.w);
    r.h = std::abs(r.h);
    return r;
}

}  // namespace

// Returns the operation's file or rethrows its error on the calling thread. The operation must end
// soon after its token is cancelled: the join waits for it even past the deadline, so the call can
// last longer than ms.
ToviCore::ClipFile MacActuator::withDeadline(
    double ms, const std::shared_ptr<ToviCore::CancelToken>& cancel,
    std::function<ToviCore::ClipFile(std::shared_ptr<ToviCore::CancelToken>)> op) {
    // A token of its own lets the deadline cancel the operation without cancelling the whole
    // action; the handler passes a stop of the action on to it.
    auto inner = ToviCore::CancelToken::make();
    const auto handler = cancel->addHandler([inner] { inner->cancel("stopped"); });
    // The first outcome counts: the operation's, or the deadline's.
    auto gate = std::make_shared<ToviCore::OneShot<Outcome>>();
    // The operation runs on a thread of this call's, ended before the call returns.
    P::ThreadGroup worker("tovi.act.clip");
    worker.start([gate, inner, op = std::move(op)] {
        try {
            gate->resolve(op(inner));
        } catch (...) {
            // Errors are carried through the gate as values, so the caller's thread can raise them
            // again below.
            gate->resolve(std::current_exception());
        }
    });
    // The clock counts in seconds, the limit in milliseconds.
    auto outcome = gate->waitFor(time_.sleeper, time_.clock.now() + ms / 1000);
    if (!outcome) {
        // The operation may finish between the end of the wait and this line. Its outcome then
        // keeps the gate, this resolve fails and nothing is cancelled; peek reads whichever
        // outcome won.
        if (gate->resolve(std::make_exception_ptr(ClipTimeout{}))) inner->cancel("timed out");
        outcome = gate->peek();
    }
    worker.join();
    // Removed after the join, so a stop can reach the operation for as long as it runs.
    cancel->removeHandler(handler);
    // The gate has been resolved on both paths by now, so outcome holds a value.
    if (auto* error = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*error);
    return std::get<ToviCore::ClipFile>(*outcome);
}

// Asks one source after the other and takes the first window found: the agreeing focused window,
// the top window, then the application's own focused, main and first listed window. Empty if the
// last list is empty too.
std::optional<ToviPlatform::Element> MacActuator::focusedWindow(std::int32_t pid, ActContext* context) {
    const auto found = [&]() -> std::optional<P::Element> {
        if (auto window = agreeingFocusedWindow(pid, AX::defaultTimeout, context)) return window;
        if (auto window = topWindow(pid, context)) return window;
        const auto application = AX::application(pid, AX::defaultTimeout);
        if (auto window = AX::element(application, P::AXAttr::focusedWindow)) return window;
        if (auto window = AX::element(application, P::AXAttr::mainWindow)) return window;
        auto windows = AX::elements(application, P::AXAttr::windows);
        if (windows.empty()) return std::nullopt;
        return windows.front();
    }();
    // An accessibility timeout belongs to the element it is set on, so the window needs its own
    // before callers query it.
    if (found) AX::setTimeout(*found, AX::defaultTimeout);
    return found;
}

// Prefers the frame recorded in the look, which matches what the model was shown, and asks the
// live window when the look has none that fits.
std::optional<Rect> MacActuator::frontWindowFrame(const Observation* observation, ActContext& context) {
    if (observation) {
        const auto front = std::find_if(observation->windows.begin(), observation->windows.end(),
                                        [](const ToviCore::ScreenWindow& w) { return w.front; });
        // The listed frame counts if it has an area and belongs to the looked-at app; a look that
        // names no app accepts its front window whoever owns it.
        if (front != observation->windows.end() && front->frame.w > 0 && front->frame.h > 0 &&
            (!observation->app || front->pid == observation->app->pid))
            return front->frame;
    }
    std::int32_t pid = 0;
    if (observation && observation->app) {
        pid = observation->app->pid;
    } else {
        try {
            pid = untargetedPID(observation, true, context);
        } catch (const ActFailure&) {
            // Having no target is not an error at this point: the caller gets no frame, and clip
            // hands that on to globalRect.
            return std::nullopt;
        }
    }
    const auto window = focusedWindow(pid, &context);
    if (!window) return std::nullopt;
    const auto frame = AX::frame(*window);
    if (!frame) return std::nullopt;
    return absolute(core(*frame));
}

// Empty means that there is no live tree to ask, and clip goes on with the look's own frame. Once
// the registry has the snapshot, an element without a live frame ends the action instead.
std::optional<ClipArea::Visible> MacActuator::liveElementArea(std::int64_t id, const Observation& observation,
                                                              ActContext& context) {
    // An element read from the picture has no live counterpart: its listed frame is taken.
    if (const auto* listed = observation.element(id); listed && listed->seen) return std::nullopt;
    if (!ToviAX::AXElementRegistry::shared().snapshot(observation.id)) return std::nullopt;
    const auto resolved = resolveElement(id, &observation, Desktop::displays(), &context);
    const std::string name = "element " + std::to_string(id);
    std::optional<Rect> live;
    if (resolved.element)
        if (auto f = AX::frame(*resolved.element)) live = absolute(core(*f));
    // Past this check resolved.element is set, which the dereferences below rely on.
    if (!live) throw ActFailure(name + " has no position on screen; look again");

    // Collects the frames that can cut the element off: the scroll and web areas around it, then
    // its window. Other parents are walked through without counting.
    std::vector<Rect> clips;
    auto at = AX::element(*resolved.element, P::AXAttr::parent);
    for (int walked = 0; at && walked < ancestorsWalked; ++walked) {
        AX::setTimeout(*at, AX::defaultTimeout);
        const auto role = AX::role(*at);
        if (role == P::AXRoles::window) break;
        if (role == P::AXRoles::scrollArea || role == P::AXRoles::webArea)
            if (auto f = AX::frame(*at)) clips.push_back(core(*f));
        at = AX::element(*at, P::AXAttr::parent);
    }
    // Read from the element's own attribute and not from the walk, so the window counts even if
    // the walk ran out of parents or steps before reaching it.
    if (auto window = AX::element(*resolved.element, P::AXAttr::window))
        if (auto f = AX::frame(*window)) clips.push_back(core(*f));
    auto visible = ClipArea::visibleElement(id, *live, ClipArea::container(clips));
    if (auto* failure = std::get_if<std::string>(&visible)) throw ActFailure(*failure);
    return std::get<ClipArea::Visible>(visible);
}

void MacActuator::checkAreaAllowed(const Rect& rect, const ToviCore::CaptureArea& area,
                                   const std::optional<std::vector<Desktop::WindowRow>>& windows) {
    if (std::holds_alternative<ToviCore::CaptureArea::Element>(area.value)) return;
    const auto protectedIDs = settings().protectedBundleIDs;
    // With no protected apps the window list is not read at all.
    if (protectedIDs.empty()) return;
    const auto rows = windows ? *windows : Desktop::readWindows();
    std::vector<ClipArea::Shown> shown;
    for (const auto& row : rows) {
        // The layer filter applies to rows read here; rows handed in by the caller are taken as
        // they are.
        if (!windows && row.layer != 0) continue;
        const auto app = ProcessLiveness::app(row.pid);
        // Unprotected windows go in as well, in the list's order, so showsProtected gets the whole
        // stack and not just the protected frames.
        shown.push_back({.frame = absolute(row.bounds),
                         .isProtected = app && app->bundleIdentifier && protectedIDs.count(*app->bundleIdentifier)});
    }
    if (ClipArea::showsProtected(rect, shown))
        throw ActFailure(ToviCore::AssistantName::named(
            "part of that area shows an app @NAME@ does not look at; pick an area without it"));
}

// Without seconds it takes a still, with seconds a recording. The checks and the wait for a recent
// paste come before the service is started, so a refusal leaves nothing half made.
ActionResult MacActuator::clip(const ToviCore::CaptureArea& area, std::optional<std::int64_t> seconds,
                               const Acting& acting) {
    const bool recording = seconds.has_value();
    const auto service = screenClipping();
    if (!service)
        throw ActFailure(
            recording ? ToviCore::AssistantName::named("this copy of @NAME@ cannot record the screen; tell the person")
                      : ToviCore::AssistantName::named(
                            "this copy of @NAME@ cannot save pictures of the screen; tell the person"));
    // Kept within 1 to 60: 0 becomes 1 and 300 becomes 60. A still does not use the value.
    const std::int64_t length = std::clamp<std::int64_t>(seconds.value_or(1), 1, 60);
    const Observation* observation = acting.observation;
    ActContext& context = acting.context;
    const auto& cancel = context.cancel;

    std::optional<Rect> frontWindow;
    if (std::holds_alternative<ToviCore::CaptureArea::Window>(area.value))
        frontWindow = frontWindowFrame(observation, context);
    if (observation && observation->app) checkAllowed(observation->app->pid, false, context);
    std::optional<ClipArea::Visible> liveElement;
    if (const auto* element = std::get_if<ToviCore::CaptureArea::Element>(&area.value); element && observation)
        liveElement = liveElementArea(element->id, *observation, context);

    auto found = ClipArea::globalRect(area, observation, frontWindow, Desktop::displays(),
                                      liveElement ? std::optional<Rect>(liveElement->rect) : std::nullopt);
    if (auto* failure = std::get_if<std::string>(&found)) throw ActFailure(*failure);
    const Rect rect = std::get<Rect>(found);
    // Checked on the final rectangle, since that decides which windows end up in the picture;
    // passing no rows makes the check read the current ones.
    checkAreaAllowed(rect, area, std::nullopt);

    // A paste key at 5000 ms with the time now 5100 leaves 200 ms to wait; from 5300 on there is
    // no wait.
    const double settle = lastPasteKeyMS() + pasteSettleMS - time_.nowMS();
    // The result can be dropped because the next line asks the token itself.
    if (settle > 0) (void)cancellableSleep(settle, *cancel, time_.sleeper);
    if (cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));

    // A 5 second recording may take 15000 ms. The timeout sentences below spell out the same 10
    // seconds, so they have to change together with stillLimitMS.
    const double limitMS = recording ? static_cast<double>(length) * 1000 + stillLimitMS : stillLimitMS;
    ToviCore::ClipFile file;
    try {
        file = withDeadline(limitMS, cancel, [service, recording, rect, length](auto inner) {
            return recording ? service->record(rect, static_cast<double>(length), inner) : service->still(rect, inner);
        });
    } catch (const ToviCore::SenseFailure& failure) {
        // A stop makes the service fail with an error of its own; the token is asked first so that
        // the model reads "stopped" and not that side effect.
        throw ActFailure(cancel->isCancelled() ? std::string(stoppedMessage) : failure.message);
    } catch (const ClipTimeout&) {
        throw ActFailure(recording ? "the recording did not finish within " + std::to_string(length + 10) +
                                         " seconds; try again"
                                   : "the picture was not made within 10 seconds; try again");
    } catch (...) {
        if (cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));
        // The text of an unexpected error does not reach the model; a fixed sentence takes its
        // place.
        throw ActFailure(recording ? "the recording could not be made" : "the picture could not be made");
    }
    // A stop that came too late to interrupt the service still ends the action as stopped.
    if (cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));

    // Just the file's name goes into the sentence, not its folder.
    const std::string name = std::filesystem::path(file.path).filename().string();
    const std::string what = ClipArea::words(area) + " as " + name + " (" +
                             ClipArea::size(static_cast<double>(file.width), static_cast<double>(file.height)) +
                             ") and copied it" + attachHint;
    std::string sentence = recording ? "recorded " + ClipArea::seconds(file.seconds) + " of " + what : "saved " + what;
    if (liveElement && liveElement->partial) sentence += " (only its visible part: it is larger than its window)";
    return ActionResult::success(sentence, recording ? "record" : "capture");
}

ActionResult MacActuator::capture(const Action::Capture& act, const Acting& acting) {
    return clip(act.area, std::nullopt, acting);
}

ActionResult MacActuator::record(const Action::Record& act, const Acting& acting) {
    return clip(act.area, act.seconds, acting);
}

}  // namespace ToviAct
