#pragma once
// One shortcut recording and the recorder control's state and texts. The
// host feeds the app's own events in (never a global tap) and draws the
// control; the session decides what each event does.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/Settings/ShortcutFormat.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

struct RecorderEvent {
    enum class Kind { leftMouseDown, rightMouseDown, keyDown, modifiersChanged };
    Kind kind = Kind::keyDown;
    ShortcutModifiers modifiers;
    std::uint16_t keyCode = 0;
    std::optional<std::string> characters;  // key down only
    std::optional<int> window;              // the event's window number
    bool insideAnchor = false;              // a click within the control's bounds
};

class RecorderSession {
public:
    // `recording` tells the window whether a shortcut is being recorded.
    RecorderSession(UIScheduler& scheduler, std::function<void(bool)> recording);
    // A recording still running tells the window it stopped, from a job of
    // the scheduler; no callback runs.
    ~RecorderSession();
    RecorderSession(const RecorderSession&) = delete;
    RecorderSession& operator=(const RecorderSession&) = delete;

    static constexpr double timeout = 10;

    std::function<void(ShortcutModifiers)> onModifiers = [](ShortcutModifiers) {};
    std::function<void(const ShortcutFormat::Outcome&)> onOutcome = [](const ShortcutFormat::Outcome&) {};
    std::function<void()> onEnd = [] {};
    // The window the control is in; none while it is in none.
    std::optional<int> anchorWindow;

    // Ends any recording first; a recording lasts at most `timeout`.
    void begin();
    // Harmless when not recording; onEnd runs only when `notify` and a
    // recording was running.
    void end(bool notify);
    [[nodiscard]] bool active() const { return active_; }

    enum class Disposition { passOn, swallow };
    // Keys and modifier changes in the control's window are swallowed while
    // recording; clicks never are, and a click elsewhere ends the recording.
    Disposition handle(const RecorderEvent& event);
    // The app went to the background or hid.
    void appDeactivated() { end(true); }
    void windowResignedKey(int window);

private:
    UIScheduler& scheduler_;
    std::function<void(bool)> recording_;
    bool active_ = false;
    CancelTimer timeout_;
};

// The recorder control: the shortcut it edits, the recording and its texts.
class ShortcutRecorder {
public:
    // `label` names the shortcut ("Talk"); `changed` stores a new text.
    ShortcutRecorder(RecorderSession& session, std::string shortcut, std::string label,
                     std::function<void(const std::string&)> changed);
    // Ends a recording without notice and unhooks the session.
    ~ShortcutRecorder();
    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    [[nodiscard]] const std::string& shortcut() const { return shortcut_; }
    [[nodiscard]] bool recording() const { return recording_; }
    [[nodiscard]] const std::optional<std::string>& hint() const { return hint_; }

    // Connects the session's callbacks to this control (when shown).
    void wire();
    // The main button: starts a recording, or ends the running one.
    void press();
    void remove();
    // The control goes away.
    void disappear();

    // What the main button reads: "Type shortcut", "⌃⌥…", the shortcut or
    // "Record shortcut".
    [[nodiscard]] std::string buttonText() const;
    [[nodiscard]] std::string accessibilityLabel() const { return label_ + " shortcut"; }
    [[nodiscard]] std::string accessibilityValue() const;
    [[nodiscard]] std::string removeLabel() const { return "Remove " + label_ + " shortcut"; }
    [[nodiscard]] bool showsRemove() const { return !shortcut_.empty() && !recording_; }
    // The line under the control: the hint, else the stored shortcut's
    // problem; whether it is the hint.
    struct Note {
        std::string text;
        bool isHint;
    };
    [[nodiscard]] std::optional<Note> note(const std::optional<std::string>& problem) const;

private:
    void set(std::string text);
    RecorderSession& session_;
    std::string shortcut_;
    std::string label_;
    std::function<void(const std::string&)> changed_;
    bool recording_ = false;
    ShortcutModifiers liveMods_;
    std::optional<std::string> hint_;
};

}  // namespace ToviUI
