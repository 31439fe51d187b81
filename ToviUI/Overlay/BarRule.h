#pragma once
// Whether the floating bar is on screen, and the state the bar's controller
// shares with its view. Times are seconds of system uptime.
#include <functional>
#include <optional>

#include "ToviUI/State/Observation.h"

namespace ToviUI {

// What the bar's visibility depends on, as the controller reads it.
struct BarVisibility {
    bool showBar = false;        // the person's setting
    bool isRunning = false;      // a task runs
    bool listening = false;      // listening continuously, for the wake word, or push-to-talk held
    bool confirming = false;     // a confirmation or a question waits for the person
    bool summoned = false;       // the person called the bar up to type
    bool mainWindowKey = false;  // the main window is key
    bool hasMessage = false;     // a message, a reply read aloud or a workflow draft
    bool steppedAside = false;   // the bar keeps out of the way while the agent acts
};

namespace ToviBarRule {
// A summoned bar always shows; while the main window is key it never does
// otherwise; while stepped aside only a confirmation keeps it.
[[nodiscard]] bool shouldShow(const BarVisibility& in);
// Whether the bar keeps its place for the reading card: during its fade-out,
// and while it would show were it not stepped aside.
[[nodiscard]] bool holdsItsSpot(const BarVisibility& in, bool fadingOut);
// How long after `now` to look again when a step-aside ends at `until`
// (a little after it); none when it is not in the future.
[[nodiscard]] std::optional<double> asideEndDelay(std::optional<double> until, double now);
}  // namespace ToviBarRule

// Shared by the bar's controller and its view (main thread). Setting
// `summoned` to the value it holds tells nobody; every summon raises
// `summonTick` and tells, so the view focuses its field again.
struct BarState {
    Observed<bool> summoned;
    Observed<int, Always> summonTick;
};

}  // namespace ToviUI
