#pragma once
// Delayed jobs on the main thread. The app's scheduler is the event loop's
// timer; ManualUIScheduler runs on virtual time, its jobs run from advance().
#include <cstdint>
#include <functional>
#include <map>

namespace ToviUI {

class UIScheduler {
public:
    using Token = std::uint64_t;
    virtual ~UIScheduler() = default;
    // Runs `job` once, `seconds` from now (at once for 0 or less: on the
    // next turn of the loop), unless cancelled first.
    virtual Token after(double seconds, std::function<void()> job) = 0;
    // Forgets a job that has not run; an unknown or spent token is ignored.
    virtual void cancel(Token token) = 0;
};

class ManualUIScheduler : public UIScheduler {
public:
    Token after(double seconds, std::function<void()> job) override;
    void cancel(Token token) override;

    [[nodiscard]] double now() const { return now_; }
    // Moves time forward, running every job that falls due, in time order
    // (equal times in the order they were scheduled), with now() at its time.
    void advance(double seconds);
    [[nodiscard]] std::size_t pendingCount() const { return jobs_.size(); }

private:
    struct Job {
        double due;
        std::function<void()> run;
    };
    double now_ = 0;
    Token next_ = 1;
    std::map<Token, Job> jobs_;
};

}  // namespace ToviUI
