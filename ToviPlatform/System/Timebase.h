#pragma once
// The clock the desktop facilities run on. Every delay, time-out and "later"
// of a back-end is measured on an injected Timebase, so the simulated
// desktop runs on virtual time in tests (ToviCore::ManualClock is one) and
// on real time in the app (SystemTimebase).
#include <functional>
#include <memory>

namespace ToviPlatform {

class Timebase {
public:
    virtual ~Timebase() = default;
    // Seconds on a clock that never runs backwards.
    [[nodiscard]] virtual double now() const = 0;
    // Blocks until the clock reaches `deadline` (true) or `stop` holds
    // (false). `stop` is checked at once, on wake() and whenever time moves.
    virtual bool sleepUntil(double deadline, const std::function<bool()>& stop = {}) = 0;
    // Makes every sleepUntil re-check its `stop`.
    virtual void wake() = 0;
};

// Real time: a monotonic clock that starts at 0 when made.
class SystemTimebase : public Timebase {
public:
    SystemTimebase();
    ~SystemTimebase() override;
    [[nodiscard]] double now() const override;
    bool sleepUntil(double deadline, const std::function<bool()>& stop = {}) override;
    void wake() override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ToviPlatform
