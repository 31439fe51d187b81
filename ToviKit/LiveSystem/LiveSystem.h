#pragma once
// The live perception and action stack every task of the running system
// uses: one screen perceiver, one screen stream, one actuator (with the pins
// of checked steps), one settler and one input monitor. Beside them it
// brackets takeover detection around the app's own scripted steps and tells
// whether input that looked like the person taking over was aimed at the app
// itself (its hot keys).
//
// Everything it starts ends in shutdown() (also its destructor): the delayed
// resumptions are cancelled and joined, the stream stopped.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/Pins.h"
#include "ToviControl/Input/InputMonitor.h"
#include "ToviControl/Shortcut/Shortcut.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/LiveSystem/ClickAwareSettler.h"
#include "ToviKit/LiveSystem/Locked.h"
#include "ToviKit/LiveSystem/OwnWindows.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviSense/Clips/ScreenStream.h"
#include "ToviSense/Frames/ScreenSettler.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviUI/Values/UITask.h"

namespace ToviKit {

class LiveSystem {
public:
    struct Setup {
        // The agent's own process, left out of every look.
        std::int32_t ownPID = 0;
        // Uptime and its sleeper, and the calendar; borrowed, they outlive the system.
        const ToviCore::Clock& clock;
        ToviCore::Sleeper& sleeper;
        const ToviCore::WallClock& wall;
        // Where the keyboard layout and the own windows are read; none: the
        // calling thread.
        ToviPlatform::MainExecutor* main = nullptr;
        bool readsPictures = true;
        ToviSense::SeenScheduler* scheduler = nullptr;  // none: the shared runner
        // How often the settler looks at the screen while it waits after a step.
        double settlePollMS = 50;
        // The least time between two frames of the screen, seconds.
        double frameInterval = 1.0 / 10;
        // The input monitor; none: one of its own on `clock`.
        std::shared_ptr<ToviControl::InputMonitor> monitor;
    };

    explicit LiveSystem(Setup setup);
    ~LiveSystem();
    LiveSystem(const LiveSystem&) = delete;
    LiveSystem& operator=(const LiveSystem&) = delete;

    [[nodiscard]] const std::shared_ptr<ToviSense::ScreenPerceiver>& perceiver() const { return perceiver_; }
    // The perceiver the tasks look through: the first look starts the
    // screen's frames, so a program whose commands take no look never runs them.
    [[nodiscard]] const std::shared_ptr<ToviCore::Perceiver>& looks() const { return looks_; }
    [[nodiscard]] const std::shared_ptr<ToviSense::ScreenStream>& watch() const { return watch_; }
    [[nodiscard]] const std::shared_ptr<ToviAct::MacActuator>& actuator() const { return actuator_; }
    [[nodiscard]] const std::shared_ptr<ClickAwareSettler>& settler() const { return settler_; }
    [[nodiscard]] const std::shared_ptr<ToviSense::ScreenSettler>& screenSettler() const { return screenSettler_; }
    [[nodiscard]] const std::shared_ptr<ToviControl::InputMonitor>& monitor() const { return monitor_; }
    // The app's own windows, kept out of the way of the actuator's input.
    [[nodiscard]] const std::shared_ptr<OwnWindows>& ownWindows() const { return ownWindows_; }
    // The pins the actuator checks; the gate records them.
    [[nodiscard]] const std::shared_ptr<ToviAct::NamedAppPins>& namedAppPins() const { return namedAppPins_; }
    [[nodiscard]] const std::shared_ptr<ToviAct::ClipboardPins>& clipboardPins() const { return clipboardPins_; }

    // The person's settings: the input style, the apps kept out, reading
    // pictures, watching the screen.
    void apply(const ToviSettings& settings);

    // Takeover detection is off while one of the app's own scripted steps
    // drives the machine; each step counts once. It comes back 0.3 s after
    // the step ends, so the tail of its input is not taken for the person.
    void suspendTakeover(const std::string& stepID);
    void resumeTakeover(const std::string& stepID);
    void resumeAllTakeover();
    static constexpr double resumeDelay = 0.3;

    // The hot keys registered now, and a press of one of them (on whatever
    // thread the system reports it).
    void setHotkeys(std::vector<ToviControl::Shortcut> hotkeys);
    void hotkeyPressed();
    // How long after a hot key's press its release still counts as the app's own.
    static constexpr double hotkeyTail = 0.5;

    // Whether what the input monitor took for the person taking over (its
    // message) was meant for the app: a click on one of its own windows, or
    // the keys of one of its hot keys.
    [[nodiscard]] bool isInputForTovi(const std::string& message) const;

    // The three permissions the window shows.
    [[nodiscard]] static std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState> permissions();
    // The keys held down now in the session, modifiers left out.
    [[nodiscard]] static std::set<std::uint32_t> pressedKeys();

    // The perceiver's frames of the screen: started by the first look
    // through looks(), started again (any thread) once screen recording is
    // allowed when a look has wanted them, and stopped for good, joined, so
    // that no later start runs them again. Shutdown stops them too.
    void restartScreen();
    void stopScreen();

    // Cancels the delayed resumptions and waits for them; stops the frames,
    // the stream and the own-window tracker. Idempotent.
    void shutdown();

private:
    void resumeLater(const std::string& stepID);

    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    std::shared_ptr<ToviAct::NamedAppPins> namedAppPins_ = std::make_shared<ToviAct::NamedAppPins>();
    std::shared_ptr<ToviAct::ClipboardPins> clipboardPins_ = std::make_shared<ToviAct::ClipboardPins>();
    std::shared_ptr<OwnWindows> ownWindows_;
    std::shared_ptr<ToviSense::ScreenPerceiver> perceiver_;
    // The frames' starts and their final stop, one at a time, shared with looks_.
    struct ScreenStarts;
    std::shared_ptr<ScreenStarts> screen_;
    std::shared_ptr<ToviCore::Perceiver> looks_;
    std::shared_ptr<ToviSense::ScreenStream> watch_;
    std::shared_ptr<ToviAct::MacActuator> actuator_;
    std::shared_ptr<ToviSense::ScreenSettler> screenSettler_;
    std::shared_ptr<ClickAwareSettler> settler_;
    std::shared_ptr<ToviControl::InputMonitor> monitor_;
    Locked<std::vector<ToviControl::Shortcut>> hotkeys_;
    Locked<std::optional<double>> hotkeyPressedAt_;
    Locked<std::set<std::string>> suspendedSteps_;
    // Cancelled by shutdown(); the delayed resumptions sleep on it.
    const std::shared_ptr<ToviCore::CancelToken> closing_ = ToviCore::CancelToken::make();
    ToviPlatform::ThreadGroup resumes_{"tovi.takeover.resume"};
};

}  // namespace ToviKit
