// Bringing an app to the front before keyboard input goes to it, and
// refusing the input while another app's panel holds the keyboard.
#include <algorithm>
#include <string>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAct {

using ToviCore::AssistantName::named;
namespace {

std::string appName(std::int32_t pid) {
    const auto running = ProcessLiveness::app(pid);
    return running && running->localizedName ? *running->localizedName : std::string();
}

}  // namespace

void MacActuator::ensureFront(std::optional<std::int32_t> pid, const std::optional<ToviPlatform::Element>& window,
                              bool keys, ActContext& context) {
    if (!pid) throw ActFailure(named("@NAME@ does not know which app to send this to; look at the screen first"));
    const auto self = Desktop::ownPID();
    if (*pid == self) throw ActFailure(named("that would go to @NAME@'s own window; name the app to act on"));
    const auto running = ProcessLiveness::app(*pid, &context);
    if (!running) throw ActFailure("the app this was meant for has quit; look again");
    const std::string name = running->localizedName.value_or("the app");
    const auto& cancel = *context.cancel;

    const auto front = Desktop::frontmostPID(&context);
    const auto focused = Desktop::focusedAppPID(&context);
    const bool inFront = focused == pid ? (!front || *front != self) : front == pid;
    if (!inFront) {
        const bool ok = Desktop::bringToFront(*pid, window, 400, cancel, time_, &context);
        if (cancel.isCancelled()) throw ActFailure(std::string(stoppedMessage));
        if (!ok || Desktop::frontmostPID() != pid)
            throw ActFailure(name +
                             " did not come to the front, so nothing was sent; click its window or open it first");
    }
    if (!keys) return;

    const auto recorded = activations().pids();
    const auto holds = [&](std::optional<std::int32_t> holder) {
        return !holder || holder == pid || *holder == self ||
               std::find(recorded.begin(), recorded.end(), *holder) != recorded.end();
    };
    if (holds(Desktop::focusedAppPID(&context))) return;
    (void)cancellableSleep(30, cancel, time_.sleeper);
    if (cancel.isCancelled()) throw ActFailure(std::string(stoppedMessage));
    const auto again = Desktop::readFocusedApp();
    if (holds(again)) return;
    auto holderName = appName(*again);
    if (holderName.empty()) holderName = "another app";
    throw ActFailure("another app's panel has the keyboard (" + holderName + "); look again");
}

}  // namespace ToviAct
