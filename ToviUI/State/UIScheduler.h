#pragma once
// The timer every timed end of the window goes through, so tests run it on
// virtual time. The app's event loop supplies the real one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace ToviUI {

// Calling it asks for the timer to be cancelled; a second call, or a call
// after the action ran, does nothing.
using CancelTimer = std::function<void()>;

class UIScheduler {
public:
    virtual ~UIScheduler() = default;
    // Runs `action` on the main thread once `seconds` (0 when negative) have
    // passed, unless the returned closure was called first.
    [[nodiscard]] virtual CancelTimer after(double seconds, std::function<void()> action) = 0;
};

// Virtual time: actions run only in `advance`, in the order they are due
// (in the order they were set when due together), on the calling thread.
class ManualUIScheduler : public UIScheduler {
public:
    ManualUIScheduler();
    ~ManualUIScheduler() override;
    [[nodiscard]] CancelTimer after(double seconds, std::function<void()> action) override;

    [[nodiscard]] double now() const;
    // Moves time on by `seconds`, running every action that falls due,
    // including those they set.
    void advance(double seconds);
    // Timers set and neither run nor cancelled.
    [[nodiscard]] std::size_t pendingCount() const;
    // When the next pending timer is due, or a negative number when none is.
    [[nodiscard]] double nextDue() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ToviUI
