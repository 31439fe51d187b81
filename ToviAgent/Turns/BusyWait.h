#pragma once
// Waiting out a window that was still busy when the presses of a batch
// arrived: whether such a wait is due and for how long, the wait itself,
// which polls the screen until it changes and holds still, and the window
// key the task's busy state remembers. A change is a change of the look's
// structure fingerprint (picture off); pixels alone never count.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/Task/TaskContext.h"
#include "ToviAgent/Turns/CallWork.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

// The front application's process id in decimal (0 without one), U+0001, the window title.
[[nodiscard]] std::string windowKey(const ToviCore::Observation& look);

// What a batch that showed no reaction tells the bound.
struct BusyAsk {
    std::int64_t presses = 0;
    std::int64_t others = 0;      // actions of the batch that are not presses
    std::optional<bool> settled;  // the settler saw a change; none when it cannot tell
    bool unchanged = false;       // the look after the batch is the look before it
    double sinceEffectMS = 0;     // since the task's last effect
    double first = 7000;          // the first wait of a task
};

// The longest wait in ms, or none when no busy wait is due.
[[nodiscard]] std::optional<double> busyBound(const BusyState& state, const BusyAsk& ask);

struct BusyWait {
    enum class Kind { changed, unchanged, held, stopped };
    Kind kind = Kind::unchanged;
    Look look;  // the newest look, for changed

    static BusyWait changed(Look look) { return {Kind::changed, std::move(look)}; }
    static BusyWait of(Kind kind) { return {kind, nullptr}; }
    // "changed", "nothing changed", "the person took over", "stopped".
    [[nodiscard]] std::string text() const;
};

struct ChangeWait {
    Look first;  // the look the wait starts from
    ToviCore::ObserveOptions options;
    double bound = 0;             // ms
    std::optional<double> quiet;  // ms of a still screen at home that end the wait early
    std::optional<std::string> home;
};

// Polls about every 150 ms until the look changes and holds still for about
// 300 ms (changed), the bound or the quiet time passes (unchanged), the
// person holds the task (held) or it is stopped or sealed (stopped). A wait
// that ends on the fingerprint it started from is unchanged.
[[nodiscard]] BusyWait waitForChange(const TurnServices& services, const std::shared_ptr<TaskContext>& task,
                                     const ChangeWait& wait);

// Folds the end of a wait that took `elapsedMS` into the busy state.
void noteBusyEnd(BusyState& state, BusyWait::Kind kind, double elapsedMS);

}  // namespace ToviAgent
