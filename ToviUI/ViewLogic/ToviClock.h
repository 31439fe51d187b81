#pragma once
// The one clock every live time on screen reads: `now` is refreshed by a
// repeating timer at the interval last asked for, and announces only real
// changes. Ticks are skipped while the main window exists and no part of
// it shows. Main thread only, like the scheduler it runs on.
#include <functional>
#include <optional>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/State/Observation.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

class ToviClock {
public:
    // `wallNow` reads the date; `windowVisible` says whether some part of
    // the main window is visible, and gives none while no window is open.
    ToviClock(UIScheduler& scheduler, std::function<ToviPlatform::Date()> wallNow,
              std::function<std::optional<bool>()> windowVisible);
    // Ends the timer.
    ~ToviClock();
    ToviClock(const ToviClock&) = delete;
    ToviClock& operator=(const ToviClock&) = delete;

    [[nodiscard]] const Observed<ToviPlatform::Date>& now() const { return now_; }
    [[nodiscard]] Observed<ToviPlatform::Date>& now() { return now_; }
    // Ticks every `every` seconds; none, 0 or less stops. Asking for the
    // interval in force does nothing at all; any other call reads the time once.
    void run(std::optional<double> every);
    [[nodiscard]] double interval() const { return interval_; }
    [[nodiscard]] bool ticking() const { return static_cast<bool>(timer_); }

private:
    void schedule();
    void tick();

    UIScheduler& scheduler_;
    std::function<ToviPlatform::Date()> wallNow_;
    std::function<std::optional<bool>()> windowVisible_;
    Observed<ToviPlatform::Date> now_;
    double interval_ = 0;
    CancelTimer timer_;
};

}  // namespace ToviUI
