#pragma once
// Where the app's own windows are, so that the actuator never clicks into
// them and the takeover test does not take a click on them for the person;
// and, before the actuator acts at a point one of them covers, getting them
// out of the way: the bar (and the reading card) is ordered out and told to
// keep away for the action, after which it brings itself back; normal
// windows go behind the other apps' windows and stay there.
//
//   auto own = OwnWindows::make({.main = main, .clock = clock, .sleeper = sleeper});
//   own->start();                        // watches the windows, first frames
//   bindActuator(settings, own);         // the actuator's four own-window hooks
//   own->shutdown();                     // before what it reads goes away
//
// The window work (start, refresh, the moves of clear, the bar's callbacks)
// runs on the main executor: inline when called there, else posted and
// waited for, never longer than mainWaitLimit on the clock. Frames are in
// global top-left points, as the desktop gives them. shutdown() (or the
// destructor) ends the watches, the waits and the delayed refreshes and
// joins their timers.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ToviAct/Core/ActuatorSettings.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviKit/LiveSystem/TakeoverRules.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviKit {

class OwnWindows : public std::enable_shared_from_this<OwnWindows> {
public:
    // Seconds.
    static constexpr double backAfterAction = 0.6;    // the bar is due back this long after the action
    static constexpr double stillOursAfter = 0.4;     // a click where it was counts as ours this long after
    static constexpr double firstLateRefresh = 0.65;  // refreshes that follow the bar coming back
    static constexpr double secondLateRefresh = 0.9;
    static constexpr double windowServerWait = 0.15;  // for ordered-out windows to leave the list
    static constexpr double windowServerPoll = 0.01;
    static constexpr double clickableAlpha = 0.01;  // a window this transparent or more takes no click

    struct Parts {
        std::shared_ptr<ToviPlatform::MainExecutor> main;
        // Seconds of uptime, and waits on that clock.
        std::shared_ptr<const ToviCore::Clock> clock;
        std::shared_ptr<ToviCore::Sleeper> sleeper;
        // The app's windows and the window server; left out, the installed
        // desktop's at each use.
        std::shared_ptr<const ToviPlatform::Desktop> desktop;
        // The longest wait for the main executor, seconds on the clock.
        double mainWaitLimit = 2;
        // Called on the main executor after each reading of the windows (the
        // start, each change, the refreshes); none: nothing.
        std::function<void()> onRead;
    };

    // The bar's callbacks (the coordinator's, each holding it weakly), run
    // on the main executor: keep out of the way for an action that started
    // at the uptime given, the action ended at the uptime given, whether a
    // confirmation card is open.
    struct BarAside {
        std::function<void(double)> stepAside;
        std::function<void(double)> actionEnded;
        std::function<bool()> cardShowing;
    };

    // Throws std::invalid_argument without a main executor, clock or sleeper.
    [[nodiscard]] static std::shared_ptr<OwnWindows> make(Parts parts);
    ~OwnWindows();
    OwnWindows(const OwnWindows&) = delete;
    OwnWindows& operator=(const OwnWindows&) = delete;

    // Replaces the three bar callbacks at once.
    void setBarAside(BarAside bar);
    // Watches the app's windows (each change refreshes) and refreshes once.
    void start();
    // Recomputes the frames, whether one of the windows is key and whether
    // the person can see a card.
    void refresh();

    // The frames of the windows that can take a click now.
    [[nodiscard]] std::vector<ToviCore::Rect> frames() const;
    [[nodiscard]] bool toviIsKey() const;
    [[nodiscard]] bool cardCanBeSeen() const;
    // The frames that count as the app's for the takeover test: frames(),
    // and for stillOursAfter seconds after the windows stepped aside were
    // due back, where they were.
    [[nodiscard]] std::vector<ToviCore::Rect> takeoverFrames() const;
    [[nodiscard]] TakeoverRules::Aside aside() const;

    // Moves the windows out of the way before an action; returns once the
    // ordered-out ones left the window server's list or windowServerWait
    // passed (their frames then still count as the app's).
    void clear();
    // An action aimed where a stepped-aside window was renews the step-aside.
    void actingAt(ToviCore::Point point);
    // An action ended: the stepped-aside windows are due back shortly.
    void actionEnded();

    // Ends the watches, the waits and the delayed refreshes; idempotent.
    void shutdown();

private:
    explicit OwnWindows(Parts parts);

    struct Seen {
        std::vector<ToviCore::Rect> frames;
        bool toviIsKey = false;
        bool cardCanBeSeen = false;
    };
    struct Moved {
        std::vector<ToviCore::Rect> frames;
        std::vector<std::uint32_t> numbers;
    };

    [[nodiscard]] std::shared_ptr<const ToviPlatform::Desktop> desktop() const;
    // Subscribes to the app's window changes once (main executor).
    void watch();
    [[nodiscard]] Seen look() const;
    [[nodiscard]] Moved move(const BarAside& bar) const;
    void store(Seen seen);
    void waitForWindowServer(const std::vector<std::uint32_t>& numbers) const;
    // A refresh on the main executor once the clock reaches `deadline`, on a timer thread of its own.
    void refreshAt(double deadline);
    // Runs `job` on the main executor and waits (bounded); false when it did not run.
    bool onMain(std::function<void()> job);

    const Parts parts_;
    const std::shared_ptr<ToviCore::CancelToken> closing_ = ToviCore::CancelToken::make();

    mutable std::mutex lock_;
    std::vector<ToviCore::Rect> frames_;
    bool toviIsKey_ = false;
    bool cardCanBeSeen_ = false;
    BarAside bar_;
    TakeoverRules::Aside aside_;
    bool shutDown_ = false;

    std::mutex timerLock_;
    bool timersClosed_ = false;  // guarded by timerLock_
    ToviPlatform::ThreadGroup timers_{"tovi.own-windows.timer"};

    std::mutex watchLock_;
    std::vector<std::shared_ptr<ToviPlatform::Watch>> watches_;  // guarded by watchLock_
};

// The actuator's own-window hooks bound to the tracker (held weakly: once it
// is gone the frames are none and the rest do nothing).
void bindActuator(ToviAct::ActuatorSettings& settings, const std::shared_ptr<OwnWindows>& tracker);

}  // namespace ToviKit
