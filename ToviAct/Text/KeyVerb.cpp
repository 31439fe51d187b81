// The key verb: one key combination pressed a number of times in the app
// that has the keyboard, through the system's event stream.
#include <algorithm>
#include <string>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviAct/Text/KeyboardLayout.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAct {

using ToviCore::AssistantName::named;
void MacActuator::forgetKeyHolder() {
    std::lock_guard<std::mutex> guard(lock_);
    lastKeyHolder_.reset();
}

// Turns planner errors into the ActFailure the verb reports: a refusal sentence goes out as it is,
// while an unknown key is quoted inside a sentence.
std::vector<KeyEventSpec> MacActuator::planKeys(const ToviCore::KeyCombo& combo, bool allowRefused) {
    try {
        return KeyPlanner::plan(combo, allowRefused, keyboardLayout().resolver());
    } catch (const KeyPlanError& error) {
        if (error.kind == KeyPlanError::Kind::refused) throw ActFailure(error.text);
        throw ActFailure("\u201C" + error.text + "\u201D cannot be typed on this keyboard layout; use type for text");
    }
}

ToviCore::ActionResult MacActuator::key(const Action::Key& act, const Acting& acting) {
    auto& context = acting.context;
    const auto combo = ToviCore::KeyCombo::parse(act.combo);
    if (!combo)
        throw ActFailure("\u201C" + act.combo +
                         "\u201D is not a key combo; write it like cmd+l, return, shift+tab or cmd+shift+4");
    // Planned before the permission check and before any app comes forward, so a combination that
    // cannot be sent changes nothing on screen.
    const auto plan = planKeys(*combo, false);
    if (!canPostEvents())
        throw ActFailure(
            named("@NAME@ is not allowed to press keys; turn on Accessibility for @NAME@ in System Settings"));
    const auto pid = untargetedPID(acting.observation, true, context);
    // Checked before ensureFront, so an app that is not allowed is never brought forward by this
    // verb.
    checkAllowed(pid, false, context);
    ensureFront(pid, std::nullopt, true, context);
    ensureKeyWindowOnTop(pid, acting.observation, context);
    // 0 or a negative count still presses once, and 500 becomes 100.
    const auto times = std::clamp<std::int64_t>(act.times, 1, 100);

    // Read after the app was brought forward, because what matters is who would receive the keys
    // now. Our own process is exempt.
    if (const auto holder = Desktop::readFocusedApp();
        holder && *holder != Desktop::ownPID() && holderIsOffLimits(*holder, pid))
        throw ActFailure("a system dialog has the keyboard; that one is for you");

    const auto canonical = combo->canonical();
    // Noted before the keys go out, while the app that had the keyboard can still be read; any
    // other combination clears the earlier note.
    if (KeyboardHolders::launcherCombos().contains(canonical))
        noteKeyHolder(Desktop::focusedAppPID(&context));
    else
        forgetKeyHolder();

    // A stop ends the run between or during presses; those already sent are not undone.
    for (std::int64_t i = 0; i < times; ++i)
        if (!poster().keys(plan, EventDestination::hid(), context.cancel.get()))
            throw ActFailure(std::string(stoppedMessage));

    // Looked up after the presses, so an app that cmd+q has just ended may be gone and gets the
    // general name.
    const auto running = ProcessLiveness::app(pid);
    const std::string name = running && running->localizedName ? *running->localizedName : "the front app";
    std::string message = "pressed " + canonical;
    if (times > 1) message += " " + std::to_string(times) + " times";
    return ActionResult::success(message + " in " + name, "hid-events");
}

}  // namespace ToviAct
