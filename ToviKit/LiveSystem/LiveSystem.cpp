/*
 * Builds the looking and acting objects in one constructor and wires them together, so that later
 * calls mostly forward to them. Looks pass through a wrapper that starts the screen's frames on
 * demand; the actuator is bound to the own-window tracker, which tells the perceiver after each
 * read of the windows. The callbacks given to the tracker, the clipper and the settler hold the
 * perceiver weakly, so they do not keep it alive. Takeover detection is suspended by step id and
 * resumed by delayed jobs, which shutdown cancels and joins before it stops the rest.
 */
#include "ToviKit/LiveSystem/LiveSystem.h"

#include <atomic>
#include <functional>

#include "ToviAct/Apps/AppIndex.h"
#include "ToviControl/Permissions/Permissions.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviKit/LiveSystem/TakeoverRules.h"
#include "ToviKit/Settings/SettingsMapping.h"
#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Events.h"
#include "ToviSense/Clips/ScreenClipper.h"

namespace ToviKit {

namespace {

// Compared word for word in isInputForTovi, where any other message is taken for pointer input. If
// the monitor's wording changes, this must change with it.
constexpr const char* keyPressMessage = "You pressed a key";
constexpr std::int32_t combinedSessionState = 0;

// Without a main thread of its own, window work runs where it is asked for.
class CallingThread final : public ToviPlatform::MainExecutor {
public:
    // The job has finished when post returns, so a caller must not hold a lock the job takes.
    void post(std::function<void()> job) override { job(); }
    [[nodiscard]] bool isMainThread() const override { return true; }
};

// The app's own windows that let clicks through, for the looks.
std::vector<ToviSense::ScreenPerceiver::OwnWindow> clickThroughWindows() {
    std::vector<ToviSense::ScreenPerceiver::OwnWindow> out;
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.appWindowsFacility) return out;
    // Nothing is filtered here: each window goes out with its two flags for the reader to judge
    // by.
    for (const auto& w : desktop.appWindowsFacility->windows())
        out.push_back({.number = w.number, .visible = w.visible, .ignoresMouse = w.ignoresMouseEvents});
    return out;
}

}  // namespace

// One lock orders the start, the restart and the final stop. Both flags go from false to true once
// and never back, so a start that comes after close finds closed set and does nothing.
struct LiveSystem::ScreenStarts {
    explicit ScreenStarts(std::shared_ptr<ToviSense::ScreenPerceiver> perceiver) : perceiver(std::move(perceiver)) {}
    // The first call starts the frames; later ones cost an atomic read.
    void want() {
        if (wanted.load()) return;
        std::lock_guard guard(lock);
        // Two threads can both read false above; the exchange under the lock lets one of them
        // start the frames and turns the other away.
        if (closed || wanted.exchange(true)) return;
        perceiver->start();
    }
    void restart() {
        std::lock_guard guard(lock);
        // Before any look has wanted frames this does nothing, and the first look then starts them
        // itself.
        if (!closed && wanted.load()) perceiver->start();
    }
    void close() {
        std::lock_guard guard(lock);
        // Set before the stop and under the same lock, so a start waiting for the lock gives up
        // once it gets in.
        closed = true;
        perceiver->stop();
    }
    const std::shared_ptr<ToviSense::ScreenPerceiver> perceiver;
    std::mutex lock;
    std::atomic<bool> wanted{false};
    bool closed = false;  // guarded by lock
};

namespace {

// Looks through the perceiver, the screen's frames wanted before the first.
class FramesAtFirstLook final : public ToviCore::Perceiver {
public:
    FramesAtFirstLook(std::shared_ptr<ToviSense::ScreenPerceiver> inner, std::function<void()> looking)
        : inner_(std::move(inner)), looking_(std::move(looking)) {}
    ToviCore::Observation observe(const ToviCore::ObserveOptions& options) override {
        // Comes before the look, so the frames have been asked for by the time the perceiver
        // observes.
        looking_();
        return inner_->observe(options);
    }
    std::optional<bool> seenUnchanged(const std::vector<ToviCore::Rect>& rects,
                                      const ToviCore::Observation& since) override {
        // A comparison with an earlier look does not count as a look, so it starts no frames.
        return inner_->seenUnchanged(rects, since);
    }
    void prepareReading() override { inner_->prepareReading(); }

private:
    const std::shared_ptr<ToviSense::ScreenPerceiver> inner_;
    const std::function<void()> looking_;
};

}  // namespace

LiveSystem::LiveSystem(Setup setup) : clock_(setup.clock), sleeper_(setup.sleeper) {
    perceiver_ = std::make_shared<ToviSense::ScreenPerceiver>(ToviSense::ScreenPerceiver::Setup{
        .clock = &setup.clock,
        .sleeper = &setup.sleeper,
        .ownPID = setup.ownPID,
        .readsPictures = setup.readsPictures,
        .scheduler = setup.scheduler,
        .main = setup.main,
        .ownWindows = clickThroughWindows,
        .frameInterval = setup.frameInterval,
    });
    screen_ = std::make_shared<ScreenStarts>(perceiver_);
    // The lambda shares ownership of the starts, so a holder of looks() that outlasts this object
    // still reaches valid state.
    looks_ = std::make_shared<FramesAtFirstLook>(perceiver_, [screen = screen_] { screen->want(); });
    ownWindows_ = OwnWindows::make({
        .main = setup.main ? lent(*setup.main) : std::make_shared<CallingThread>(),
        .clock = lent(setup.clock),
        .sleeper = lent(setup.sleeper),
        // Shown, moved or hidden, the app's own windows that let clicks through are read again for the looks.
        .onRead =
            [perceiver = std::weak_ptr(perceiver_)] {
                if (const auto p = perceiver.lock()) p->refreshClickThrough();
            },
    });
    watch_ = std::make_shared<ToviSense::ScreenStream>(ToviSense::ScreenStream::over(*perceiver_, &setup.clock));
    ToviAct::ActuatorSettings acting{
        .style = ToviAct::InputStyle::reliable, .restorePointer = true, .shellTimeout = 20};
    // Adds the window callbacks to the settings, so it has to run before they are moved into the
    // actuator below.
    bindActuator(acting, ownWindows_);
    // The pins go in as bare pointers, so they must live as long as the actuator uses them.
    actuator_ = std::make_shared<ToviAct::MacActuator>(ToviAct::MacActuator::Setup{
        .settings = std::move(acting),
        .namedAppPins = namedAppPins_.get(),
        .clipboardPins = clipboardPins_.get(),
        .resolveRunningApp = [](const std::string& name) { return ToviAct::AppIndex::shared().resolveRunning(name); },
        .clock = &setup.clock,
        .sleeper = &setup.sleeper,
        .wallClock = &setup.wall,
        .main = setup.main,
    });
    actuator_->setScreenClipping(std::make_shared<ToviSense::ScreenClipper>(ToviSense::ScreenClipper::Setup{
        .excludedBundleIDs =
            [perceiver = std::weak_ptr(perceiver_)] {
                const auto p = perceiver.lock();
                return p ? p->excludedBundleIDs() : std::set<std::string>{};
            },
        .clock = &setup.clock,
        .sleeper = &setup.sleeper,
        .wallClock = &setup.wall,
    }));
    screenSettler_ = std::make_shared<ToviSense::ScreenSettler>(ToviSense::ScreenSettler::Setup{
        .clock = &setup.clock,
        .sleeper = &setup.sleeper,
        // Frames the look after the settle can take over unpainted.
        .frame = [perceiver = std::weak_ptr(perceiver_)]() -> std::optional<ToviPlatform::Picture> {
            const auto p = perceiver.lock();
            return p ? p->settleFrame() : std::nullopt;
        },
        .watcher = perceiver_->treeWatcher().shared_from_this(),
        .pollMS = setup.settlePollMS,
    });
    settler_ = std::make_shared<ClickAwareSettler>(screenSettler_, actuator_);
    monitor_ = setup.monitor ? std::move(setup.monitor)
                             : std::make_shared<ToviControl::InputMonitor>(setup.clock, setup.sleeper);
    // Comes last because the first read already calls back into the perceiver.
    ownWindows_->start();
}

LiveSystem::~LiveSystem() { shutdown(); }

void LiveSystem::shutdown() {
    // Cancelling first wakes the sleeping resumptions, so the join does not wait out their delay.
    // The join must finish before any member goes away, since those jobs use this object.
    closing_->cancel("shut down");
    resumes_.join();
    watch_->stop();
    stopScreen();
    ownWindows_->shutdown();
}

void LiveSystem::restartScreen() { screen_->restart(); }

void LiveSystem::stopScreen() { screen_->close(); }

void LiveSystem::apply(const ToviSettings& settings) {
    // One set serves both sides: the apps left out of the looks are also the ones the actuator
    // protects.
    const auto excluded = SettingsMapping::excludedBundleIDs(settings);
    // Starts from the settings in force and replaces two fields, which keeps the window callbacks
    // bound in the constructor.
    auto acting = actuator_->settings();
    acting.style = settings.inputStyle == ToviUI::UIInputStyle::background ? ToviAct::InputStyle::background
                                                                           : ToviAct::InputStyle::reliable;
    acting.protectedBundleIDs = excluded;
    actuator_->setSettings(std::move(acting));
    perceiver_->setExcludedBundleIDs(excluded);
    perceiver_->setReadsPictures(settings.readPictures);
    if (settings.watchScreen)
        watch_->start();
    else
        watch_->stop();
}

void LiveSystem::suspendTakeover(const std::string& stepID) {
    // Only the first insert of an id reaches the monitor. Suspending "a" twice and "b" once gives
    // the monitor two suspensions, later matched by two resumptions.
    const bool added = suspendedSteps_.modify([&](auto& ids) { return ids.insert(stepID).second; });
    if (added) monitor_->suspendTakeover();
}

void LiveSystem::resumeLater(const std::string& stepID) {
    if (closing_->isCancelled()) return;
    resumes_.start([this, stepID] {
        // A sleep cut short by shutdown leaves the step in the set and the monitor suspended.
        if (!sleeper_.sleep(resumeDelay, closing_.get())) return;
        // The same id can be scheduled twice, by resumeTakeover and by resumeAllTakeover. The job
        // that erases it resumes the monitor; the other finds nothing to erase and stops.
        const bool removed = suspendedSteps_.modify([&](auto& ids) { return ids.erase(stepID) > 0; });
        if (removed) monitor_->resumeTakeover();
    });
}

void LiveSystem::resumeTakeover(const std::string& stepID) { resumeLater(stepID); }

void LiveSystem::resumeAllTakeover() {
    // get() returns a copy, so resumptions that erase ids meanwhile do not disturb the loop.
    for (const auto& id : suspendedSteps_.get()) resumeLater(id);
}

void LiveSystem::setHotkeys(std::vector<ToviControl::Shortcut> hotkeys) { hotkeys_.set(std::move(hotkeys)); }

void LiveSystem::hotkeyPressed() { hotkeyPressedAt_.set(clock_.now()); }

bool LiveSystem::isInputForTovi(const std::string& message) const {
    const auto& desktop = ToviPlatform::desktop();
    // With no way to read events the input is not claimed for the app, so it still counts as the
    // person's.
    if (!desktop.eventsFacility) return false;
    auto& events = *desktop.eventsFacility;
    if (message != keyPressMessage) {
        // The message carries no position, so the pointer is read as it stands now. The frames
        // include those of windows that were lately moved aside.
        const auto at = events.pointerLocation();
        return TakeoverRules::inside({.x = at.x, .y = at.y}, ownWindows_->takeoverFrames());
    }
    if (ownWindows_->toviIsKey()) return true;
    // Key code 0 is only a filler; the modifiers decoded from the flags are all that is used.
    const auto held = ToviControl::Shortcut::fromEvent(0, events.flagsState(combinedSessionState)).modifiers;
    const auto pressedAt = hotkeyPressedAt_.get();
    // Lets the chord still be recognised while its keys are being let go. A press at 10.0 counts
    // up to and including 10.5; with no press recorded this is false.
    const bool justFired = pressedAt && clock_.now() - *pressedAt <= hotkeyTail;
    return TakeoverRules::isHotkeyChord(held, pressedKeys(), hotkeys_.get(), justFired);
}

std::set<std::uint32_t> LiveSystem::pressedKeys() {
    std::set<std::uint32_t> keys;
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.eventsFacility) return keys;
    for (std::uint16_t code = 0; code < 128; ++code) {
        // Modifiers are read from the event flags instead, so codes 54 to 63 are skipped while 53
        // and 64 are still read.
        if (code >= 54 && code <= 63) continue;  // the modifier keys
        if (desktop.eventsFacility->keyState(combinedSessionState, code)) keys.insert(code);
    }
    return keys;
}

std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState> LiveSystem::permissions() {
    std::map<ToviUI::UIPermissionKind, ToviUI::UIPermissionState> states;
    for (const auto kind : {ToviUI::UIPermissionKind::accessibility, ToviUI::UIPermissionKind::screenRecording,
                            ToviUI::UIPermissionKind::microphone}) {
        // The two enums are matched by raw value, so their raw values must stay the same. A kind
        // without a match gets no entry, and readers should not count on finding all three.
        const auto control = ToviCore::fromRaw<ToviControl::PermissionKind>(ToviUI::rawValue(kind));
        if (!control) continue;
        switch (ToviControl::Permissions::state(*control)) {
            case ToviControl::PermissionState::granted:
                states[kind] = ToviUI::UIPermissionState::granted;
                break;
            case ToviControl::PermissionState::denied:
                states[kind] = ToviUI::UIPermissionState::denied;
                break;
            case ToviControl::PermissionState::notDetermined:
                states[kind] = ToviUI::UIPermissionState::notDetermined;
                break;
        }
    }
    return states;
}

}  // namespace ToviKit
