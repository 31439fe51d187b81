// The busy wait after a batch of presses.
#include "ToviAgent/Turns/BusyWait.h"

#include <algorithm>
#include <cmath>

#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviAgent/Sight/Waits.h"

namespace ToviAgent {

namespace {

// Decides whether presses that drew no reaction are worth a wait, does the waiting and remembers
// how it went. busyBound turns the task's BusyState and the facts of the batch into a limit,
// waitForChange polls the screen up to that limit, and noteBusyEnd feeds the outcome back into the
// state, which shapes the next limit. Looks are compared by their fingerprint without the picture,
// windows by windowKey.
constexpr double pollMS = 150;
constexpr double confirmMS = 300;
constexpr double effectWithinMS = 10000;

std::uint64_t printOf(const ToviCore::Observation& look) { return ObservationRenderer::fingerprint(look, false); }

}  // namespace

// The separator keeps the two parts apart: without it, process 1 with the title "23" and process
// 12 with the title "3" would share a key.
std::string windowKey(const ToviCore::Observation& look) {
    return std::to_string(look.app ? look.app->pid : 0) + "\x01" + look.windowTitle;
}

std::optional<double> busyBound(const BusyState& state, const BusyAsk& ask) {
    if (ask.presses < 1 || ask.others != 0) return std::nullopt;
    // An unknown answer from the settler rules the wait out just as a seen change does; only a
    // definite no goes on.
    if (!ask.settled || *ask.settled) return std::nullopt;
    if (!ask.unchanged) return std::nullopt;
    if (!(ask.sinceEffectMS <= effectWithinMS)) return std::nullopt;  // NaN is too old
    // A longest wait of 1000 ms gives 1500, raised to 2000; 4000 gives 6000; 7000 gives 10500, cut
    // to 8000. Once it is known, misses no longer matter.
    if (state.longest) return std::clamp(*state.longest * 1.5, 2000.0, 8000.0);
    // With no success yet, the first wait gets its full length, the next three at most 1500 ms,
    // and after four misses none is due.
    if (state.misses > 3) return std::nullopt;
    return state.misses == 0 ? ask.first : std::min(ask.first, 1500.0);
}

std::string BusyWait::text() const {
    switch (kind) {
        case Kind::changed:
            return "changed";
        case Kind::unchanged:
            return "nothing changed";
        case Kind::held:
            return "the person took over";
        case Kind::stopped:
            return "stopped";
    }
    return "stopped";
}

BusyWait waitForChange(const TurnServices& services, const std::shared_ptr<TaskContext>& task, const ChangeWait& wait) {
    using Kind = BusyWait::Kind;
    const auto& clock = services.clock;
    const auto* token = task->token.get();
    auto& sleeper = services.sleeper;
    const double start = clock.now();
    const auto elapsed = [&](double since) { return (clock.now() - since) * 1000; };
    const auto gone = [&] { return token->isCancelled() || task->isFinished(); };
    const auto look = [&] {
        return std::make_shared<const ToviCore::Observation>(services.perceiver->observe(wait.options));
    };

    const std::uint64_t startPrint = printOf(*wait.first);
    // While away, the quiet exit is off and only the home window's return counts as the change,
    // whatever its fingerprint.
    bool away = wait.home && windowKey(*wait.first) != *wait.home;
    Look latest;
    while (!latest) {
        const double e = elapsed(start);
        if (e >= wait.bound) return BusyWait::of(Kind::unchanged);
        if (task->isHeld()) return BusyWait::of(Kind::held);
        if (wait.quiet && !away && e >= *wait.quiet) return BusyWait::of(Kind::unchanged);
        if (token->isCancelled()) return BusyWait::of(Kind::stopped);
        double pause = std::min(wait.bound - e, pollMS);
        // The last look before a quiet exit is taken at the exit itself.
        if (wait.quiet && !away) pause = std::min(pause, *wait.quiet - e);
        if (pause > 0 && (!Waits::sleep(pause, token, sleeper) || token->isCancelled()))
            return BusyWait::of(Kind::stopped);
        if (task->isFinished()) return BusyWait::of(Kind::stopped);
        if (task->isHeld()) return BusyWait::of(Kind::held);
        Look next = look();
        if (gone()) return BusyWait::of(Kind::stopped);
        if (away) {
            if (windowKey(*next) == *wait.home) latest = std::move(next);
            continue;
        }
        if (printOf(*next) == startPrint) continue;
        if (wait.home && windowKey(*next) != *wait.home) {
            // Another window came forward: its changes are not the busy window's.
            away = true;
            continue;
        }
        latest = std::move(next);
    }

    const double confirming = clock.now();
    for (;;) {
        // One look equal to the one before ends this early; a screen that keeps moving is taken as
        // it stands once 300 ms are over.
        if (elapsed(confirming) >= confirmMS) break;
        if (task->isHeld()) return BusyWait::of(Kind::held);
        if (!Waits::sleep(pollMS, token, sleeper) || token->isCancelled()) return BusyWait::of(Kind::stopped);
        if (task->isFinished()) return BusyWait::of(Kind::stopped);
        Look next = look();
        if (gone()) return BusyWait::of(Kind::stopped);
        const bool still = printOf(*next) == printOf(*latest);
        latest = std::move(next);
        if (still) break;
    }
    // A screen that came back to where it started did not change.
    if (printOf(*latest) == startPrint) return BusyWait::of(Kind::unchanged);
    return BusyWait::changed(std::move(latest));
}

void noteBusyEnd(BusyState& state, BusyWait::Kind kind, double elapsedMS) {
    // A wait that was held or stopped teaches nothing and leaves the state as it was.
    if (kind == BusyWait::Kind::changed) {
        state.longest = std::max(elapsedMS, state.longest.value_or(0));
        state.misses = 0;
    } else if (kind == BusyWait::Kind::unchanged && !state.longest) {
        state.misses += 1;
    }
}

}  // namespace ToviAgent
