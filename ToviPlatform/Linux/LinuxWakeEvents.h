#pragma once
// Waking from sleep on this Linux host: CLOCK_BOOTTIME runs on while the
// machine is suspended and CLOCK_MONOTONIC does not, so the gap between
// them grows by the time slept. A reader thread looks at the gap on a
// periodic timer of CLOCK_BOOTTIME (which fires at once on resume when its
// tick fell inside the sleep, so a long sleep is noticed at once and a
// short one within a period) and tells each growth beyond the threshold as
// a wake. A real sleep cannot happen in a test: tests hand their own clocks
// and make the reader look.
//
// The reader is owned and joined by the destructor.
#include <functional>
#include <memory>
#include <optional>

#include "ToviPlatform/Desktop/WakeEvents.h"

namespace ToviPlatform::Linux {

// The two clocks, in seconds; tests hand their own.
struct SleepClocks {
    std::function<double()> monotonic;
    std::function<double()> boottime;
    // The clock a wake is stamped with: CLOCK_MONOTONIC seconds by default;
    // a desktop hands its Timebase's now() so stamps match its clock.
    std::function<double()> now;
};

// The gap between the clocks from one look to the next: a growth beyond
// `threshold` seconds is a wake of that many seconds slept.
class SleepGap {
public:
    explicit SleepGap(double threshold) : threshold_(threshold) {}
    // The seconds slept since the look before, when it counts as a sleep.
    [[nodiscard]] std::optional<double> look(double monotonic, double boottime);

private:
    double threshold_;
    std::optional<double> gap_;
};

class LinuxWakeEvents : public WakeEvents {
public:
    struct Options {
        SleepClocks clocks;     // the system's by default
        double threshold = 2;   // seconds of growth that count as a sleep
        double lookEvery = 10;  // seconds of the timer between looks
    };

    LinuxWakeEvents();
    explicit LinuxWakeEvents(Options options);
    ~LinuxWakeEvents() override;
    LinuxWakeEvents(const LinuxWakeEvents&) = delete;
    LinuxWakeEvents& operator=(const LinuxWakeEvents&) = delete;

    std::shared_ptr<Watch> watch(RunLoop runLoop, std::function<void(const WakeEvent&)> handler) override;

    // Makes the reader look now (tests, with their own clocks), and returns
    // once it has, with what it saw told.
    void lookNow();

    struct State;

private:
    std::unique_ptr<State> state_;
};

[[nodiscard]] SleepClocks systemSleepClocks();
[[nodiscard]] std::shared_ptr<WakeEvents> makeWakeEvents();

}  // namespace ToviPlatform::Linux
