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
};

class Actuator {
public:
    virtual ~Actuator() = default;
    // Carries out one action against the latest look (null when none); every
    // failure, refusal or stop is a result with ok false.
    virtual ActionResult perform(const Action& action, const Observation* observation,
                                 const std::shared_ptr<CancelToken>& cancel) = 0;
    // The same with a listed window that a drag drops onto; by default the window is ignored.
    virtual ActionResult perform(const Action& action, const Observation* observation, const ScreenWindow* dropOnto,
                                 const std::shared_ptr<CancelToken>& cancel) {
        (void)dropOnto;
        return perform(action, observation, cancel);
    }
    // Lets go of every key and button the actuator's own input holds down.
    virtual void releaseAll() = 0;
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
