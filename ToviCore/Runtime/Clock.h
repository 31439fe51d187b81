#pragma once
// Time sources and waiting. Every read of the time and every sleep goes
// through one of these, injected, so timed behaviour is testable on
// ManualClock.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviCore {

// Seconds on a clock that never runs backwards, from a start of the
// implementation's choosing. Callers only subtract two readings.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual double now() const = 0;
};

// Monotonic uptime since the clock was made (pauses while the machine sleeps).
class SystemClock : public Clock {
public:
    SystemClock();
    [[nodiscard]] double now() const override;

private:
    uint64_t start_;
};

// Like SystemClock but keeps counting while the machine sleeps.
class ContinuousClock : public Clock {
public:
    ContinuousClock();
    [[nodiscard]] double now() const override;

private:
    uint64_t start_;
};

// Waiting, measured against the Clock it is paired with.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Sleeps `seconds` on the paired clock. Returns false when `token` is
    // (or becomes) cancelled, at once; true after the full time.
    virtual bool sleep(double seconds, const CancelToken* token = nullptr) = 0;
    // Waits until `condition` holds (true), the paired clock reaches
    // `deadline` (false unless the condition holds by then) or `token` is
    // cancelled (false). The condition is called without any lock of the
    // sleeper held; it is re-checked on notify(), on cancellation, when time
    // moves and at a short fixed real-time interval, so a missed notify()
    // costs latency, never correctness.
    virtual bool waitFor(std::function<bool()> condition, double deadline, const CancelToken* token = nullptr) = 0;
    // Waits as waitFor does, for a condition whose every change is followed
    // by notify() (or a cancellation): it is checked at once, on notify(),
    // on cancellation, when time moves and once more at the deadline, never
    // on a timer, so an idle waiter costs nothing. Sleepers that keep the
    // default (ManualClock, so tests keep their timing) wait as waitFor does.
    virtual bool waitForNotified(std::function<bool()> condition, double deadline, const CancelToken* token = nullptr) {
        return waitFor(std::move(condition), deadline, token);
    }
    // Wakes every waiter so it re-checks its condition.
    virtual void notify() = 0;
};

// Sleeper in real time, paired with `clock` (which must outlive it and run
// at real speed, e.g. SystemClock).
class RealSleeper : public Sleeper {
public:
    explicit RealSleeper(const Clock& clock);
    bool sleep(double seconds, const CancelToken* token = nullptr) override;
    bool waitFor(std::function<bool()> condition, double deadline, const CancelToken* token = nullptr) override;
    bool waitForNotified(std::function<bool()> condition, double deadline, const CancelToken* token = nullptr) override;
    void notify() override;

    struct State;

private:
    const Clock& clock_;
    std::shared_ptr<State> state_;
};

// Dates (the wall clock), separate from the monotonic clocks.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual ToviPlatform::Date date() const = 0;
};

class SystemWallClock : public WallClock {
public:
    ToviPlatform::Date date() const override;
};

// A clock and its sleeper as the desktop facilities' Timebase, so a
// back-end (or the simulated desktop) waits on the agent's own time. A
// `stop` is followed by wake() whenever it changes, so it is checked only
// then (and when time moves), never on a timer.
class SleeperTimebase : public ToviPlatform::Timebase {
public:
    SleeperTimebase(const Clock& clock, Sleeper& sleeper) : clock_(clock), sleeper_(sleeper) {}
    [[nodiscard]] double now() const override { return clock_.now(); }
    bool sleepUntil(double deadline, const std::function<bool()>& stop = {}) override {
        return !sleeper_.waitForNotified([&] { return stop && stop(); }, deadline);
    }
    void wake() override { sleeper_.notify(); }

private:
    const Clock& clock_;
    Sleeper& sleeper_;
};

// The app's real time, for code that was given no clock: one monotonic clock,
// its sleeper and the wall clock, made on first use and never destroyed (so
// threads still running while the process exits may use them).
struct SystemTime {
    SystemClock clock;
    RealSleeper sleeper{clock};
    SystemWallClock wall;
};
[[nodiscard]] SystemTime& systemTime();

// Clock, sleeper and wall clock for tests: time moves only on advance().
// Sleepers whose deadline has been reached wake; cancellation wakes a sleeper
// at once. Time is kept in whole nanoseconds so repeated advances add up
// exactly. It is also the Timebase of a simulated desktop, so one advance()
// moves the agent and the desktop together.
class ManualClock : public Clock, public Sleeper, public WallClock, public ToviPlatform::Timebase {
public:
    explicit ManualClock(double startSeconds = 0, ToviPlatform::Date date = {});
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    [[nodiscard]] double now() const override;
    ToviPlatform::Date date() const override;
    bool sleep(double seconds, const CancelToken* token = nullptr) override;
    bool waitFor(std::function<bool()> condition, double deadline, const CancelToken* token = nullptr) override;
    void notify() override;
    bool sleepUntil(double deadline, const std::function<bool()>& stop = {}) override;
    void wake() override { notify(); }

    // Moves the clock (and the date) forward; negative amounts are ignored.
    void advance(double seconds);
    void setDate(ToviPlatform::Date date);
    // Blocks until at least `count` threads are waiting on this clock (in
    // sleep, or in waitFor with the condition false; not yet due and not
    // cancelled); false after `realTimeoutSeconds` of
    // real time without that.
    bool waitForSleepers(size_t count, double realTimeoutSeconds = 10);
    // Threads waiting right now.
    size_t sleeperCount() const;
    // Whether `thread` is one of them.
    [[nodiscard]] bool isWaiting(std::thread::id thread) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ToviCore
