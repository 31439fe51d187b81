/*
 * Stands in front of the inner actuator and decides which look a step is performed with. While the
 * gate names a shared app, steps that are not exempt must pass a process check first. Otherwise a
 * given look goes through as it is, and a step without one gets the provider's app-only look.
 */
#include "ToviKit/LiveSystem/FrontAppActuator.h"

namespace ToviKit {

namespace {

using ToviCore::Action;

// Steps that may run whatever is in front while an app is shared.
bool exempt(const Action& action, const ToviCore::AppInfo& target) {
    if (action.is<Action::Open>() || action.is<Action::System>() || action.is<Action::Wait>() ||
        action.is<Action::Say>() || action.is<Action::Ask>() || action.is<Action::Remember>() ||
        action.is<Action::Done>())
        return true;
    const auto* app = action.as<Action::App>();
    // Activating any app is exempt, while other app verbs are exempt only when they name the
    // shared app.
    return app && (app->verb == ToviCore::AppVerb::activate || sameAppName(app->name, target.name));
}

}  // namespace

FrontAppActuator::FrontAppActuator(Parts parts) : parts_(std::move(parts)) {}

ToviCore::ActionResult FrontAppActuator::perform(const Action& action, const ToviCore::Observation* observation,
                                                 const ToviCore::ScreenWindow* dropOnto,
                                                 const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    if (cancel && cancel->isCancelled()) return ToviCore::ActionResult::failure("stopped", "none");
    const auto target = parts_.gate ? parts_.gate->sharingTarget() : std::nullopt;
    if (target && !exempt(action, *target)) {
        // Asked live, not through the short memo, which could still hold the app from before a
        // switch.
        const auto front = parts_.provider->currentFront();
        const auto shared = [&](const ToviCore::Observation* look) {
            return look && look->app && look->app->pid == target->pid;
        };
        // Both the app in front now and the app in the given look must have the shared process id.
        // Passing this also proves that front holds a value, which the dereference below relies
        // on.
        if (!shared(front ? &*front : nullptr) || (observation && !shared(observation)))
            return ToviCore::ActionResult::failure(
                "The selected app changed. Return to " + target->name + " and try again.", "none");
        return parts_.inner->perform(action, observation ? observation : &*front, dropOnto, cancel);
    }
    if (observation) return parts_.inner->perform(action, observation, dropOnto, cancel);
    const auto look = parts_.provider->observation(action);
    return parts_.inner->perform(action, look ? &*look : nullptr, dropOnto, cancel);
}

}  // namespace ToviKit
