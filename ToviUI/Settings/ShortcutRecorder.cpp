/*
 * Records a shortcut from window events. RecorderSession holds the active flag and the timeout and
 * decides which events to swallow; ShortcutRecorder plugs its own state into the session's
 * callbacks, runs outcomes through ShortcutFormat::apply and ends the session once that says
 * recording is over. The callbacks must be wired before begin(), and an end with notify set resets
 * the recorder through onEnd.
 */
#include "ToviUI/Settings/ShortcutRecorder.h"

#include <utility>

namespace ToviUI {

RecorderSession::RecorderSession(UIScheduler& scheduler, std::function<void(bool)> recording)
    : scheduler_(scheduler), recording_(std::move(recording)) {}

RecorderSession::~RecorderSession() {
    if (timeout_) timeout_();
    // Runs after this object is gone, so the closure holds a copy of the callback instead of this.
    if (active_) (void)scheduler_.after(0, [recording = recording_] { recording(false); });
}

void RecorderSession::begin() {
    // Ends a running session without onEnd, which press() has just wired: calling it would reset
    // the new recording's flag.
    end(false);
    active_ = true;
    recording_(true);
    timeout_ = scheduler_.after(timeout, [this] {
        timeout_ = nullptr;
        end(true);
    });
}

void RecorderSession::end(bool notify) {
    // The state is cleared before the callbacks run, so a nested end() finds nothing active and
    // returns.
    const bool wasActive = active_;
    active_ = false;
    if (timeout_) timeout_();
    timeout_ = nullptr;
    if (!wasActive) return;
    recording_(false);
    if (notify) onEnd();
}

RecorderSession::Disposition RecorderSession::handle(const RecorderEvent& event) {
    if (!active_ || !anchorWindow) return Disposition::passOn;
    const bool click =
        event.kind == RecorderEvent::Kind::leftMouseDown || event.kind == RecorderEvent::Kind::rightMouseDown;
    if (event.window != anchorWindow) {
        if (click) end(true);
        return Disposition::passOn;
    }
    if (click) {
        // A click on the anchor does not end the session here. If it did, a press() that follows
        // would find recording_ false and start over instead of stopping.
        if (!event.insideAnchor) end(true);
        return Disposition::passOn;
    }
    if (event.kind == RecorderEvent::Kind::modifiersChanged) {
        onModifiers(event.modifiers);
        return Disposition::swallow;
    }
    onOutcome(ShortcutFormat::outcome(event.keyCode, event.characters, event.modifiers));
    return Disposition::swallow;
}

void RecorderSession::windowResignedKey(int window) {
    if (anchorWindow == window) end(true);
}

ShortcutRecorder::ShortcutRecorder(RecorderSession& session, std::string shortcut, std::string label,
                                   std::function<void(const std::string&)> changed)
    : session_(session), shortcut_(std::move(shortcut)), label_(std::move(label)), changed_(std::move(changed)) {}

ShortcutRecorder::~ShortcutRecorder() {
    // The session outlives this object and the wired lambdas capture this, so they are replaced
    // with empty ones.
    session_.end(false);
    session_.onModifiers = [](ShortcutModifiers) {};
    session_.onOutcome = [](const ShortcutFormat::Outcome&) {};
    session_.onEnd = [] {};
}

void ShortcutRecorder::set(std::string text) {
    if (text == shortcut_) return;
    shortcut_ = std::move(text);
    changed_(shortcut_);
}

void ShortcutRecorder::wire() {
    session_.onModifiers = [this](ShortcutModifiers m) { liveMods_ = m; };
    session_.onEnd = [this] {
        recording_ = false;
        liveMods_ = {};
    };
    session_.onOutcome = [this](const ShortcutFormat::Outcome& outcome) {
        // apply() works on a copy. After Cancel or a refusal the shortcut comes back unchanged,
        // and set() then returns without calling changed_.
        ShortcutFormat::Recording state{.shortcut = shortcut_, .hint = hint_, .recording = true};
        ShortcutFormat::apply(state, outcome);
        hint_ = state.hint;
        set(state.shortcut);
        if (!state.recording) session_.end(true);
    };
}

void ShortcutRecorder::press() {
    if (recording_) {
        session_.end(true);
        return;
    }
    // The session has a single set of callbacks, so they are claimed anew at each start.
    wire();
    hint_.reset();
    liveMods_ = {};
    recording_ = true;
    session_.begin();
}

void ShortcutRecorder::remove() { set(""); }

void ShortcutRecorder::disappear() {
    session_.end(false);
    // end(false) skips onEnd, so the flag is cleared by hand.
    recording_ = false;
}

std::string ShortcutRecorder::buttonText() const {
    if (recording_) return liveMods_.empty() ? "Type shortcut" : liveMods_.glyphs() + "\u2026";
    return shortcut_.empty() ? "Record shortcut" : shortcut_;
}

std::string ShortcutRecorder::accessibilityValue() const {
    if (recording_) return "Recording. Press the keys, Escape to cancel.";
    return ShortcutFormat::spoken(shortcut_);
}

std::optional<ShortcutRecorder::Note> ShortcutRecorder::note(const std::optional<std::string>& problem) const {
    // The recorder's own hint hides the caller's problem; the flag tells the two apart.
    if (hint_ && !hint_->empty()) return Note{*hint_, true};
    if (problem && !problem->empty()) return Note{*problem, false};
    return std::nullopt;
}

}  // namespace ToviUI
