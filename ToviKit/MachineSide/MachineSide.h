#pragma once
// The person's machine as the app keeps it: the privacy permissions shown
// in the window (read again every second while one is missing), the three
// global shortcuts, the input monitor's Escape and takeover handlers, the
// desktop's installed apps and the action log's folder opened there, and
// the screen lock, the displays' sleep and the session that make the screen
// unavailable. Main thread, unless said otherwise. Its poll runs on work of
// its own, closed at shutdown; every callback holds the side weakly.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviControl/Hotkeys/HotkeyCenter.h"
#include "ToviControl/Input/InputMonitor.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviKit/Driving/Driving.h"
#include "ToviKit/LiveSystem/Locked.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Desktop/SessionEvents.h"
#include "ToviPlatform/Desktop/WakeEvents.h"
#include "ToviPlatform/Desktop/Watchers.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"

namespace ToviAgent {
class AuditLog;
}  // namespace ToviAgent

namespace ToviKit {

class LiveSystem;

class MachineSide : public std::enable_shared_from_this<MachineSide> {
public:
    using Permissions = std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState>;
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The main thread; it outlives the side.
        ToviPlatform::MainExecutor* main = nullptr;
        // The input monitor; none: no press or takeover is heard.
        std::shared_ptr<ToviControl::InputMonitor> input;
        // The live stack: the app's own windows, where hot-key presses are
        // told, the takeover bracket of its own steps; none: not here.
        std::shared_ptr<LiveSystem> live;
        // The engine and the stop generation; read on the monitor's thread too.
        std::shared_ptr<EngineBox> engine;
        std::shared_ptr<Locked<std::int64_t>> stopGeneration;
        // Notes when a stop of the running task was asked for; any thread.
        std::function<void(double at)> stopAsked;
        // Monotonic seconds; any thread.
        std::function<double()> clock;
        // The privacy permissions as they stand; none: none is granted.
        std::function<Permissions()> permissions;
        std::shared_ptr<ToviPlatform::SessionEvents> sessionEvents;
        std::shared_ptr<ToviPlatform::WakeEvents> wakeEvents;
        // The action log, whose folder the window reveals; none: not kept here.
        std::shared_ptr<ToviAgent::AuditLog> audit;
        std::function<const ToviSettings&()> settings;
        // The main window takes the keyboard.
        std::function<bool()> mainWindowKey;
        // A card waits for the person.
        std::function<bool()> cardOpen;
        // The takeover gate changed: whatever reads it looks again.
        std::function<void()> gateChanged;
        // The microphone was granted while listening is chosen.
        std::function<void()> microphoneGranted;
        // The shortcuts' acts: push-to-talk held and let go, the window summoned.
        std::function<void()> talkDown;
        std::function<void()> talkUp;
        std::function<void()> summon;
        // An Escape press meant for the open card.
        std::function<void()> escapeDecline;
        // Everything the agent does stops, for `reason`.
        std::function<void(const std::string& reason)> stopEverything;
        // The screen cannot be used, in these words: what needs it stops.
        std::function<void(const std::string& reason)> screenGone;
        std::function<void(const std::string&)> notice;
        // Where the permission poll runs, made on first use.
        std::function<std::shared_ptr<MonitorWork>()> makeWork;
        // Runs `work` off the main thread while the front door lives.
        std::function<void(std::function<void()> work)> offMain;
    };
    [[nodiscard]] static std::shared_ptr<MachineSide> make(Parts parts);
    ~MachineSide() { shutdown(); }
    MachineSide(const MachineSide&) = delete;
    MachineSide& operator=(const MachineSide&) = delete;

    // The permissions read and polled, the shortcuts registered, the input
    // monitor's handlers installed and the monitor started, the screen
    // watched; once. The screen's frames wait for a task's first look.
    void start();
    // Every watch, shortcut, poll and handler ends, the monitor and the
    // screen's frames stop; nothing of the side runs afterwards. Idempotent.
    void shutdown();

    // --- The privacy permissions ------------------------------------------------------
    // Reads them into the window. On a desktop of the agent's own, a newly
    // granted Accessibility starts the input monitor, a newly granted Screen
    // Recording the screen's frames (when a look has wanted them), and the
    // "needs" notices go once every required one is granted.
    void refreshPermissions();
    // Reads them again every second while one the agent needs is missing
    // or the main window is key; until shutdown.
    void startPermissionPolling();
    // Asks for a permission off the main thread, then reads them again.
    void requestPermission(ToviUI::UIPermissionKind kind);
    void openPermissionSettings(ToviUI::UIPermissionKind kind);
    [[nodiscard]] static bool granted(const Permissions& states, ToviUI::UIPermissionKind kind);

    // --- The global shortcuts -----------------------------------------------------------
    // Registers the talk, stop and summon shortcuts of the settings as
    // global hot keys on the installed desktop; one that cannot be read or
    // is taken keeps its earlier registration and is told in the window.
    void registerHotkeys();
    // Why a combination was refused: by macOS or another app, or where the
    // desktop is another, by what runs it (when it names itself) or another
    // program, with the way to choose another.
    [[nodiscard]] static std::string takenSentence(const std::string& shortcut,
                                                   const std::optional<std::string>& desktop);
    // The shortcuts registered now, talk, stop and summon in that order.
    [[nodiscard]] std::vector<ToviControl::Shortcut> hotkeys() const { return hotkeyList_->get(); }

    // --- The person's input ---------------------------------------------------------------
    // The handler the input monitor calls on its own thread for each Escape
    // press: with a card the person can see, a first press declines it (on
    // the main thread, through `decline`); otherwise, and for a second press
    // within 1.5 s, the engine is stopped from this thread and `main` is
    // queued. The one owner of the key: nothing else acts on the press.
    struct EscapeParts {
        std::shared_ptr<EngineBox> box;
        std::function<void(double at)> stopAsked;  // where the stop's time is kept
        std::function<bool()> declineFirst;        // thread-safe; none: never decline
        std::shared_ptr<Locked<double>> lastEscapeAt;
        std::function<void()> decline;  // main thread
        std::shared_ptr<Locked<std::int64_t>> stopGeneration;
        std::function<void()> main;  // main thread
        ToviPlatform::MainExecutor* executor = nullptr;
        std::function<double()> uptime;  // monotonic seconds
    };
    [[nodiscard]] static std::function<void()> escapeHandler(EscapeParts parts);
    // The handler for the person's own mouse or keyboard activity, described
    // in the monitor's words; `ignore` tells input to the app's own windows.
    struct TakeoverParts {
        std::shared_ptr<EngineBox> box;
        std::function<void(double at)> stopAsked;
        std::shared_ptr<Locked<bool>> enabled;
        std::function<bool(const std::string&)> ignore;
        std::function<void()> main;  // main thread
        ToviPlatform::MainExecutor* executor = nullptr;
        std::function<double()> uptime;
    };
    [[nodiscard]] static std::function<void(const std::string&)> takeoverHandler(TakeoverParts parts);
    // The monitor listens for the person's input (a task is accepted) or not.
    void armInput(bool armed);
    // Pointer moves in the next `seconds` are no takeover.
    void graceMotion(double seconds);
    // Whether the person's own input stops a task (not while a card waits
    // for them) and whether a card waits; read by the monitor's handlers.
    void updateTakeoverGate();
    [[nodiscard]] const std::shared_ptr<Locked<bool>>& takeoverStops() const { return takeoverStops_; }
    [[nodiscard]] const std::shared_ptr<Locked<bool>>& waitingForPerson() const { return waitingForPerson_; }
    // Takeover watching around the steps that drive the machine directly,
    // from any thread: with a live system, each step counts once and its end
    // is felt a little later; without one, the person's input counts again
    // once no such step runs. They keep what they need themselves.
    struct StepBracket {
        std::function<void(const std::string& stepID)> suspend;
        std::function<void(const std::string& stepID)> resume;
        std::function<void()> resumeAll;
    };
    [[nodiscard]] static StepBracket stepBracket(std::shared_ptr<ToviControl::InputMonitor> input,
                                                 std::shared_ptr<LiveSystem> live);

    // --- The desktop's workspace ------------------------------------------------------------
    // Opens the action log's folder, made owner-only first when missing;
    // a notice says when it cannot be.
    void revealAuditLog();
    // The desktop's installed applications that have a bundle identifier,
    // named by their bundle's name (else the file's, without ".app"), by name.
    [[nodiscard]] static std::vector<ToviUI::UIInstalledApp> installedApps();

    // --- The screen --------------------------------------------------------------------------
    // Why the screen cannot be used now (locked, asleep), or none; new
    // tasks are refused with it. Coming back clears it.
    void setScreenUnavailable(std::optional<std::string> why) { screenUnavailable_ = std::move(why); }
    [[nodiscard]] const std::optional<std::string>& screenUnavailable() const { return screenUnavailable_; }

private:
    explicit MachineSide(Parts parts) : parts_(std::move(parts)) {}
    void pollPermissions();
    // The Escape and takeover handlers on the input monitor, which starts.
    void watchInput();
    // Where the desktop's taps do not hear other programs' keys, Escape is
    // a hot key while a task is accepted, so that it is heard from any of them.
    void grabEscape(bool armed);
    // The screen lock, the displays' sleep, the session and the machine's
    // sleep stop the work; coming back only clears the sentence.
    void watchScreenLock();
    // The live stack's frames of the screen, started again off the main
    // thread when a look has wanted them.
    void restartScreen();
    [[nodiscard]] const ToviSettings& settings() const { return parts_.settings(); }

    Parts parts_;
    bool open_ = true;
    std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState> lastPermissions_;
    // The permission poll's timers; its token ends them.
    std::shared_ptr<MonitorWork> permissionWork_;
    std::shared_ptr<ToviCore::CancelToken> permissionPoll_;
    std::unique_ptr<ToviControl::HotkeyCenter> hotkeyCenter_;
    // Read by the input monitor's thread to tell the person's own chords.
    std::shared_ptr<Locked<std::vector<ToviControl::Shortcut>>> hotkeyList_ =
        std::make_shared<Locked<std::vector<ToviControl::Shortcut>>>();
    bool inputWatched_ = false;
    // The Escape handler the monitor calls, also the grabbed Escape's.
    std::function<void()> escape_;
    static constexpr const char* escapeHotkey = "escape";
    std::shared_ptr<Locked<bool>> takeoverStops_ = std::make_shared<Locked<bool>>(true);
    std::shared_ptr<Locked<bool>> waitingForPerson_ = std::make_shared<Locked<bool>>(false);
    std::shared_ptr<Locked<double>> lastEscapeAt_ = std::make_shared<Locked<double>>(-1000.0);
    std::optional<std::string> screenUnavailable_;
    std::shared_ptr<ToviPlatform::Watch> sessionWatch_;
    std::shared_ptr<ToviPlatform::Watch> screenWakeWatch_;
};

}  // namespace ToviKit
