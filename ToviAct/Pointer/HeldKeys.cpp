// The held-keys verb: a key combination, or two or three keys at once,
// held down at the system's event stream for up to 5 s and let go, the
// last key repeating meanwhile at the Mac's key-repeat rate. Every wait is
// at most 250 ms; between waits the hold checks that it was not stopped,
// that its keys are still down (a pause lets them go from another thread)
// and that the keyboard is still with the app it began in. However the
// hold ends early, every key it pressed is let go first.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/StrokePlanner.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviAct/Text/KeyboardLayout.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Preferences.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ToviCore::ActionResult;
using ToviCore::KeyCombo;

namespace {

std::string curly(const std::string& text) { return "\u201C" + text + "\u201D"; }

std::string plusJoined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : "+") + name;
    return out;
}

}  // namespace

std::optional<std::int64_t> MacActuator::globalInt(std::string_view key) {
    auto* preferences = P::desktop().preferencesFacility.get();
    if (!preferences) return std::nullopt;
    const auto value = preferences->copyValue(key, P::PreferencesDomain::global);
    const auto number = value ? value->number() : std::nullopt;
    // A whole number beyond the range is held to it rather than cast.
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
    return ToviCore::Numbers::saturatedInt64(*number);
}

ActionResult MacActuator::holdKey(const Action::HoldKey& act, const Acting& acting) {
    ActContext& context = acting.context;
    const auto& cancel = *context.cancel;
    std::vector<KeyCombo> combos;
    std::string name;
    if (const auto together = ToviCore::HeldKeys::together(act.combo)) {
        combos = together->combos();
        name = plusJoined(together->names());
    } else if (const auto combo = KeyCombo::parse(act.combo)) {
        combos = {*combo};
        name = combo->canonical();
    } else {
        throw ActFailure(curly(act.combo) + " is not a key combo; write it like right, space, shift+a");
    }

    std::vector<std::vector<KeyEventSpec>> specs;
    for (const auto& combo : combos) {
        try {
            specs.push_back(KeyPlanner::plan(combo, false, keyboardLayout().resolver()));
        } catch (const KeyPlanError& error) {
            if (error.kind == KeyPlanError::Kind::refused) throw ActFailure(error.text);
            throw ActFailure(curly(combo.key) + " cannot be typed on this keyboard layout");
        }
    }
    const auto timing = HoldPlanner::repeatTiming(globalInt(P::PreferencesKey::initialKeyRepeat),
                                                  globalInt(P::PreferencesKey::keyRepeat));
    const auto steps = combos.size() == 1 ? HoldPlanner::key(specs.front(), combos.front(), act.ms, timing)
                                          : HoldPlanner::keys(specs, combos, act.ms, timing);
    if (!steps) throw ActFailure(curly(act.combo) + " cannot be held");
    if (!canPostEvents())
        throw ActFailure(ToviCore::AssistantName::named(
            "@NAME@ is not allowed to press keys; turn on Accessibility for @NAME@ in System Settings"));

    const std::int32_t pid = untargetedPID(acting.observation, true, context);
    checkAllowed(pid, false, context);
    ensureFront(pid, std::nullopt, true, context);
    ensureKeyWindowOnTop(pid, acting.observation, context);
    const std::string dialog = "a system dialog has the keyboard; that one is for you";
    if (const auto holder = Desktop::readFocusedApp();
        holder && *holder != Desktop::ownPID() && holderIsOffLimits(*holder, pid))
        throw ActFailure(dialog);
    const auto holderBefore = Desktop::readFocusedApp();
    if (KeyboardHolders::launcherCombos().contains(combos.back().canonical()))
        noteKeyHolder(Desktop::focusedAppPID(&context));
    else
        forgetKeyHolder();
    std::optional<std::int32_t> expected;
    if (holderBefore) expected = *holderBefore == Desktop::ownPID() ? pid : *holderBefore;

    auto& events = poster();
    const auto endEarly = [&] {
        events.releaseAll();
        throw ActFailure(cancel.isCancelled() ? std::string(stoppedMessage) : PointerWords::letGo());
    };
    // The keyboard still with the app the hold began in, and no system dialog on it.
    const auto stillHolder = [&] {
        const auto focused = Desktop::readFocusedApp();
        if (!focused) return;
        if (holderIsOffLimits(*focused, pid)) {
            events.releaseAll();
            throw ActFailure(dialog);
        }
        if (!expected || *focused == *expected || *focused == Desktop::ownPID()) return;
        events.releaseAll();
        const auto companion = context.companionPID ? context.companionPID : settings().companionPID;
        const auto running = ProcessLiveness::app(*focused);
        const std::string app =
            !companion && running && running->localizedName ? *running->localizedName : "another app";
        throw ActFailure("the keyboard moved to " + app + " during the hold, so the key was let go early; look again");
    };

    std::set<std::uint16_t> pressed;  // ordinary keys this hold put down
    std::int64_t repeats = 0;
    try {
        for (const auto& step : *steps) {
            for (const double chunk : HoldPlanner::chunks(step.waitMS)) {
                if (!cancellableSleep(chunk, cancel, time().sleeper)) endEarly();
                const auto down = events.heldKeys();
                for (const auto code : pressed)
                    if (!down.contains(code)) endEarly();
                stillHolder();
            }
            const auto& e = step.event;
            if (cancel.isCancelled()) endEarly();
            if (!events.key(e, EventDestination::hid(), &cancel,
                            {.onlyIfHeld = step.repeated || !e.down, .repeat = step.repeated}))
                endEarly();
            if (step.repeated) {
                ++repeats;
            } else if (e.down) {
                if (!HoldPlanner::isModifierCode(e.code)) pressed.insert(e.code);
            } else {
                pressed.erase(e.code);
            }
        }
    } catch (...) {
        // However the hold ended, none of its keys stays down.
        events.releaseAll();
        throw;
    }

    const auto running = ProcessLiveness::app(pid);
    const std::string app = running && running->localizedName ? *running->localizedName : "the front app";
    std::string message = "held " + name + " for " +
                          std::to_string(std::clamp<std::int64_t>(act.ms, 1, HoldPlanner::maxMS)) + " ms in " + app;
    if (repeats != 0) message += " (" + std::to_string(repeats) + " repeats)";
    return ActionResult::success(message, "hid-events");
}

}  // namespace ToviAct
