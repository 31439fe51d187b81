#pragma once
// How the engine looks at the screen, acts, and waits for the screen to
// settle. The calls block their caller; none of them throws.
#include <memory>
#include <optional>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/ActionResult.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviCore {

class Perceiver {
public:
    virtual ~Perceiver() = default;
    // One look gathering what the options ask for; a look always comes back.
    virtual Observation observe(const ObserveOptions& options) = 0;
    // Whether the screen inside the rectangles still shows what it showed in
    // that look; none when the perceiver cannot tell.
    [[nodiscard]] virtual std::optional<bool> seenUnchanged(const std::vector<Rect>& rects, const Observation& since) {
        (void)rects;
        (void)since;
        return std::nullopt;
    }
    // Looks that read the screen's picture are coming: a perceiver whose
    // reading loads slowly may start loading now. Returns at once.
    virtual void prepareReading() {}
};

// Carries out the model's actions on the Mac.
//
// - Every action of one task is performed with the same token: the token
//   stands for the task (what an actuator remembers of a task, such as the
//   documents it read, is keyed by it and held weakly, so it goes with the
//   task). A null token is a lone act outside any task: it is never
//   cancelled and nothing is kept for it.
// - releaseAll may be called from another thread while an action runs.
// - An implementation takes its clock and sleeper injected, so every wait
//   and poll of an act runs on virtual time in tests.
// - A wrapper implements the form with the drop window; the plain form
//   forwards to it with none, so no wrapper can lose a drop window.
class Actuator {
public:
    virtual ~Actuator() = default;
    // Carries out one action against the latest look (null when none),
    // dropping onto `dropOnto` (a listed window, null for none) where the
    // action is a drag; every failure, refusal or stop is a result with ok
    // false, and no result says ok for an act that did nothing.
    virtual ActionResult perform(const Action& action, const Observation* observation, const ScreenWindow* dropOnto,
                                 const std::shared_ptr<CancelToken>& cancel) = 0;
    // The same with no drop window.
    ActionResult perform(const Action& action, const Observation* observation,
                         const std::shared_ptr<CancelToken>& cancel) {
        return perform(action, observation, nullptr, cancel);
    }
    // Lets go of every key and button the actuator's own input holds down.
    virtual void releaseAll() = 0;
    // The settler saw no visible effect of the last click, so the next click
    // at the same place escalates; an actuator without clicks ignores it.
    virtual void noteLastClickHadNoVisibleEffect() {}
};

class Settler {
public:
    virtual ~Settler() = default;
    // Waits until the screen has settled after the action; the milliseconds waited.
    [[nodiscard]] virtual double settle(const Action& after, const ActionResult& result,
                                        const std::shared_ptr<CancelToken>& cancel) = 0;
    // Whether the last settle saw the screen change; none when not known.
    [[nodiscard]] virtual std::optional<bool> lastSawChange() const { return std::nullopt; }
};

}  // namespace ToviCore
