/*
 * Runs one action from its checks to a finished result. perform turns exceptions into failures and
 * calls performChecked, which waits for earlier input and clipboard work to settle, checks that
 * the action may still go ahead, and has dispatch pick the verb's method. finish then completes
 * the result with times, app and notes. The small accessors share one mutex and copy values in or
 * out, so that waits and verbs run without it.
 */
#include "ToviAct/Core/MacActuator.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ToviCore::ActionResult;

namespace {

// The default way from a name to a running app. The first app that is not terminated and whose
// name matches wins, and the entry carries the app's own spelling of the name. A blank name
// matches nothing.
std::optional<AppEntry> runningByName(const std::string& name) {
    auto* workspace = P::desktop().workspaceFacility.get();
    if (!workspace) return std::nullopt;
    const std::string wanted = P::Text::trimmed(name);
    if (wanted.empty()) return std::nullopt;
    for (const auto& app : workspace->runningApplications()) {
        if (app.terminated || !app.localizedName || !P::Text::equalFolded(*app.localizedName, wanted)) continue;
        return AppEntry{.name = *app.localizedName,
                        .path = app.bundlePath,
                        .bundleID = app.bundleIdentifier,
                        .pid = app.pid,
                        .isHelper = false};
    }
    return std::nullopt;
}

template <class... Payloads>
bool isOneOf(const ToviCore::Action& action) {
    return (action.is<Payloads>() || ...);
}

}  // namespace

// Clock and sleeper are taken only as a pair; one given alone is ignored, so that waits and time
// stamps stay on the same clock. Members are initialised in the order the class declares them, and
// time_ must stay ahead of poster_ and startedMS_, which use it. The wall clock and the pins are
// held by reference and must outlive the actuator.
MacActuator::MacActuator(Setup setup)
    : time_{setup.clock && setup.sleeper ? *setup.clock : ToviCore::systemTime().clock,
            setup.clock && setup.sleeper ? *setup.sleeper : ToviCore::systemTime().sleeper},
      wallClock_(setup.wallClock ? *setup.wallClock : ToviCore::systemTime().wall),
      poster_(std::make_unique<EventPoster>(time_, std::move(setup.sink))),
      namedAppPins_(setup.namedAppPins ? *setup.namedAppPins : NamedAppPins::shared()),
      clipboardPins_(setup.clipboardPins ? *setup.clipboardPins : ClipboardPins::shared()),
      resolveRunningApp_(setup.resolveRunningApp ? std::move(setup.resolveRunningApp) : runningByName),
      startedMS_(time_.nowMS()),
      settings_(std::move(setup.settings)) {
    attachKeyboardLayout(std::move(setup.keyboardLayout), setup.main);
}

MacActuator::~MacActuator() = default;

// Returns a copy, so a caller works with one consistent set of settings even when another thread
// changes them meanwhile.
ActuatorSettings MacActuator::settings() const {
    std::lock_guard<std::mutex> guard(lock_);
    return settings_;
}

void MacActuator::setSettings(ActuatorSettings settings) {
    std::lock_guard<std::mutex> guard(lock_);
    settings_ = std::move(settings);
}

// The change runs with the lock held, so two updates cannot overwrite each other. The mutex is not
// recursive: the function must not call back into a method here that locks, such as settings(), or
// it deadlocks.
void MacActuator::updateSettings(const std::function<void(ActuatorSettings&)>& change) {
    std::lock_guard<std::mutex> guard(lock_);
    change(settings_);
}

// The returned pointer shares ownership, so the service stays alive for the caller even if it is
// replaced meanwhile.
std::shared_ptr<ToviCore::ScreenClipping> MacActuator::screenClipping() const {
    std::lock_guard<std::mutex> guard(lock_);
    return screenClipping_;
}

void MacActuator::setScreenClipping(std::shared_ptr<ToviCore::ScreenClipping> clipping) {
    std::lock_guard<std::mutex> guard(lock_);
    screenClipping_ = std::move(clipping);
}

double MacActuator::sinceStartMS() const { return time_.nowMS() - startedMS_; }

std::optional<std::vector<ToviCore::Rect>> MacActuator::ownWindowFrames() const {
    const ActuatorSettings now = settings();  // the closure runs outside the lock
    if (!now.ownWindows) return std::nullopt;
    return now.ownWindows();
}

bool MacActuator::canPostEvents() const {
    const auto& desktop = P::desktop();
    if (desktop.eventsFacility && desktop.eventsFacility->preflightPostEventAccess()) return true;
    return desktop.hasAccessibility() && ToviAX::AX::isTrusted();
}

void MacActuator::releaseAll() { poster_->releaseAll(); }

void MacActuator::noteLastClickHadNoVisibleEffect() {
    std::lock_guard<std::mutex> guard(lock_);
    if (lastClick_) lastClick_->noEffect = true;
}

void MacActuator::observeForActivations(std::optional<std::uint64_t> observationID) {
    std::lock_guard<std::mutex> guard(lock_);
    activations_.observe(observationID);
}

ActivationLog MacActuator::activations() const {
    std::lock_guard<std::mutex> guard(lock_);
    return activations_;
}

std::optional<ClickRecord> MacActuator::lastClick() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastClick_;
}

void MacActuator::setLastClick(std::optional<ClickRecord> record) {
    std::lock_guard<std::mutex> guard(lock_);
    lastClick_ = std::move(record);
}

std::optional<FileReadMemo> MacActuator::fileRead(const std::shared_ptr<ToviCore::CancelToken>& task) const {
    // The memo of a task that is gone locks to null, so a null task would otherwise match it.
    if (!task) return std::nullopt;
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = fileReads_.rbegin(); it != fileReads_.rend(); ++it)
        if (it->task.lock() == task) return *it;
    return std::nullopt;
}

void MacActuator::rememberFileRead(FileReadMemo memo) {
    const auto task = memo.task.lock();
    std::lock_guard<std::mutex> guard(lock_);
    // Clears out memos whose task is gone along with this task's earlier one, which keeps one memo
    // per task.
    std::erase_if(fileReads_, [&](const FileReadMemo& m) {
        const auto other = m.task.lock();
        return !other || other == task;
    });
    // Appending keeps the newest last, which fileRead relies on when it searches from the back.
    // With 16 memos of live tasks kept, a 17th pushes out the oldest.
    fileReads_.push_back(std::move(memo));
    while (fileReads_.size() > fileReadsKept) fileReads_.erase(fileReads_.begin());
}

void MacActuator::setPasteRestore(std::shared_ptr<ToviCore::OneShotSignal> restore) {
    std::lock_guard<std::mutex> guard(lock_);
    pasteRestore_ = std::move(restore);
}

double MacActuator::lastPasteKeyMS() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastPasteKeyMS_;
}

void MacActuator::noteKeyHolder(std::optional<std::int32_t> holderBefore) {
    const double now = time_.nowMS();
    std::lock_guard<std::mutex> guard(lock_);
    lastKeyHolder_ = KeyHolder{holderBefore, now};
}

// Uses the settings passed in rather than reading them again, so the pasteboard is the one named
// in the caller's copy. No pasteboard and no text on it both give no value.
std::optional<std::string> MacActuator::pasteboardText(const ActuatorSettings& settings) const {
    auto* boards = P::desktop().pasteboardsFacility.get();
    if (!boards) return std::nullopt;
    auto board = settings.pasteboardName ? boards->named(*settings.pasteboardName) : boards->general();
    if (!board) return std::nullopt;
    return board->string();
}

// For stops before the verb has run; these results do not pass through finish, so no duration is
// set here.
ActionResult MacActuator::stopped(double startedUptime) const {
    ActionResult result = ActionResult::failure(std::string(stoppedMessage), "none");
    result.startedUptime = startedUptime;
    return result;
}

ActionResult MacActuator::perform(const Action& action, const Observation* observation,
                                  const ToviCore::ScreenWindow* dropOnto,
                                  const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    // Nothing escapes: a desktop without a facility the action needs is a failed result too.
    try {
        // A null token is replaced by a fresh one that nobody else can cancel, so the code below
        // may dereference it without a test.
        return performChecked(action, observation, dropOnto, cancel ? cancel : ToviCore::CancelToken::make());
    } catch (const std::exception& error) {
        return ActionResult::failure(error.what(), "none");
    }
}

ActionResult MacActuator::performChecked(const Action& given, const Observation* observation,
                                         const ToviCore::ScreenWindow* dropOnto,
                                         const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    // Taken with the action as given, before its targets are rewritten as points below. The pin is
    // held through the waits and compared with the clipboard only just before the verb runs.
    const auto pin = clipboardPins_.take(given);
    if (auto problem = given.seenTargetProblem(observation)) return ActionResult::failure(*problem, "none");
    const Action action = given.withSeenTargetsAsPoints(observation);
    // Both times are read before the waits, so the duration in the result includes them.
    const double startedUptime = time_.clock.now();
    const double startMS = time_.nowMS();
    if (cancel->isCancelled()) return stopped(startedUptime);

    // Remembered before the waits, because another thread may change the companion while they
    // last; the value is compared again afterwards.
    const auto startCompanion = settings().companionPID;
    observeForActivations(observation ? std::optional<std::uint64_t>(observation->id) : std::nullopt);

    using A = Action;
    // These verbs wait until the clipboard has been put back after an earlier paste. Others, such
    // as a scroll or a shell command, go ahead while that is pending.
    if (isOneOf<A::Click, A::Type, A::Key, A::HoldKey, A::Menu, A::Capture, A::Record>(action)) {
        std::shared_ptr<ToviCore::OneShotSignal> restore;
        {
            // Only the pointer is copied under the lock; waiting with it held would block every
            // other method that locks.
            std::lock_guard<std::mutex> guard(lock_);
            restore = pasteRestore_;
        }
        // The outcome of the wait is dropped because the next line asks the token itself.
        if (restore) (void)waitFor(*restore, *cancel, time_.sleeper);
        if (cancel->isCancelled()) return stopped(startedUptime);
    }
    // This list differs from the one above: keys, captures and recordings skip the drain, while
    // scrolling, setting values, window verbs and reading are drained without having waited for
    // the clipboard.
    if (isOneOf<A::Click, A::Type, A::Scroll, A::SetValue, A::Menu, A::Window, A::SwitchWindow, A::Read>(action))
        drainPostedEvents(std::nullopt, *cancel);

    // Read again so that changes made during the waits count. The same copy serves the checks and
    // the closing callback below.
    const ActuatorSettings now = settings();
    // From here on every return calls this first, and a new early return must do so too. The
    // returns above leave without it.
    const auto ended = [&] {
        if (now.actionEnded) now.actionEnded();
    };
    // A companion that changed during the waits counts as a stop, since the action was begun under
    // the other scope.
    if (cancel->isCancelled() || now.companionPID != startCompanion) {
        ended();
        return stopped(startedUptime);
    }
    if (pin) {
        // Checked after the wait for the restore, so the text compared is what the clipboard holds
        // once an earlier paste has finished with it.
        if (auto refusal = ClipboardPins::refusal(pin, pasteboardText(now))) {
            ended();
            return ActionResult::failure(*refusal, "none");
        }
    }

    ActContext context(cancel, startCompanion);
    ActionResult result =
        dispatch(action, Acting{.observation = observation, .dropOnto = dropOnto, .context = context});

    // A paste can come from the key combination, from an item the verb noted in its context, or
    // from a click on a paste item of the look. The time is kept whether or not the verb
    // succeeded.
    if (isPasteKey(action) || context.pasteItem() || clicksPasteItem(action, observation)) {
        const double at = time_.nowMS();
        std::lock_guard<std::mutex> guard(lock_);
        lastPasteKeyMS_ = at;
    }

    result = finish(std::move(result), context, startedUptime, startMS);
    ended();
    return result;
}

ActionResult MacActuator::finish(ActionResult result, ActContext& context, double startedUptime, double startMS) const {
    result.startedUptime = startedUptime;
    // Fills in the app only when the verb named none and the process noted in the context is still
    // found.
    if (!result.app)
        if (auto pid = context.pid())
            if (auto running = ProcessLiveness::app(*pid, &context)) result.app = ToviAX::AX::appInfo(*running);
    result.ms = time_.nowMS() - startMS;
    // Notes "a" and "b" turn "clicked" into "clicked (a; b)"; a failure keeps its message as it
    // is.
    if (const auto notes = context.notes(); result.ok && !notes.empty()) {
        std::string joined;
        for (const auto& note : notes) joined += (joined.empty() ? "" : "; ") + note;
        result.message += " (" + joined + ")";
    }
    // Stays last, so that a cancelled action reads as stopped even if its verb succeeded. The app
    // and the times set above are kept.
    if (context.cancel->isCancelled()) {
        result.ok = false;
        result.message = std::string(stoppedMessage);
    }
    return result;
}

ActionResult MacActuator::dispatch(const Action& action, const Acting& acting) {
    using A = Action;
    const auto run = [&](const auto& payload) -> ActionResult {
        using T = std::decay_t<decltype(payload)>;
        // The payload's type picks the branch at compile time. A new kind of action without a
        // branch here still compiles and falls into the last one, which reports success without
        // acting, so add its branch along with it.
        if constexpr (std::is_same_v<T, A::Click>)
            return click(payload, acting);
        else if constexpr (std::is_same_v<T, A::Hover>)
            return hover(payload, acting);
        else if constexpr (std::is_same_v<T, A::Type>)
            return type(payload, acting);
        else if constexpr (std::is_same_v<T, A::Key>)
            return key(payload, acting);
        else if constexpr (std::is_same_v<T, A::Scroll>)
            return scroll(payload, acting);
        else if constexpr (std::is_same_v<T, A::Drag>)
            return drag(payload, acting);
        else if constexpr (std::is_same_v<T, A::Stroke>)
            return stroke(payload, acting);
        else if constexpr (std::is_same_v<T, A::HoldKey>)
            return holdKey(payload, acting);
        else if constexpr (std::is_same_v<T, A::HoldPress>)
            return holdPress(payload, acting);
        else if constexpr (std::is_same_v<T, A::SetValue>)
            return setValue(payload, acting);
        else if constexpr (std::is_same_v<T, A::Menu>)
            return menu(payload, acting);
        else if constexpr (std::is_same_v<T, A::Open>)
            return open(payload, acting);
        else if constexpr (std::is_same_v<T, A::App>)
            return app(payload, acting);
        else if constexpr (std::is_same_v<T, A::Window>)
            return window(payload, acting);
        else if constexpr (std::is_same_v<T, A::SwitchWindow>)
            return switchWindow(payload, acting);
        else if constexpr (std::is_same_v<T, A::System>)
            return system(payload, acting);
        else if constexpr (std::is_same_v<T, A::Read>)
            return read(payload, acting);
        else if constexpr (std::is_same_v<T, A::Shell>)
            return shell(payload, acting);
        else if constexpr (std::is_same_v<T, A::AppleScript>)
            return appleScript(payload, acting);
        else if constexpr (std::is_same_v<T, A::Wait>)
            return wait(payload, acting);
        else if constexpr (std::is_same_v<T, A::Capture>)
            return capture(payload, acting);
        else if constexpr (std::is_same_v<T, A::Record>)
            return record(payload, acting);
        else if constexpr (std::is_same_v<T, A::Write>)
            return documentWrite(payload, acting);
        else if constexpr (std::is_same_v<T, ToviCore::EachSpec> || std::is_same_v<T, A::Watch>)
            return ActionResult::failure("this runs in the engine, not here", "none");
        else  // say, ask, remember, rule, done, camera
            return ActionResult::success("handled by the engine", "noop");
    };
    // Exceptions are caught here and not left to perform, so that performChecked still notes a
    // paste, finishes the result with its times and calls the closing callback after a verb has
    // thrown.
    try {
        return std::visit(run, action.value);
    } catch (const ActFailure& failure) {
        return ActionResult::failure(failure.message, "none");
    } catch (const std::exception& error) {
        return ActionResult::failure(error.what(), "none");
    }
}

ActionResult MacActuator::wait(const Action::Wait& act, const Acting& acting) {
    // A wait of -5 becomes 0 and one of 60000 becomes 10000; the answer names the clamped time,
    // not the one asked for.
    const std::int64_t ms = std::clamp<std::int64_t>(act.ms, 0, static_cast<std::int64_t>(maxWaitMS));
    if (!cancellableSleep(static_cast<double>(ms), *acting.context.cancel, time_.sleeper))
        return ActionResult::failure(std::string(stoppedMessage), "none");
    return ActionResult::success("waited " + std::to_string(ms) + " ms", "noop");
}

}  // namespace ToviAct
