/*
 * Decides from a snapshot of flags whether the bar shows or keeps its place, and times the next
 * look after a step-aside.
 */
#include "ToviUI/Overlay/BarRule.h"

namespace ToviUI {

namespace ToviBarRule {

bool shouldShow(const BarVisibility& in) {
    if (in.summoned || in.mainWindowKey) return in.summoned;
    if (in.steppedAside) return in.confirming;
    return in.confirming || in.hasMessage || (in.showBar && (in.isRunning || in.listening));
}

bool holdsItsSpot(const BarVisibility& in, bool fadingOut) {
    if (fadingOut) return true;
    auto present = in;
    present.steppedAside = false;
    return shouldShow(present);
}

std::optional<double> asideEndDelay(std::optional<double> until, double now) {
    // Written as a negated comparison so that a NaN difference also gives none.
    if (!until || !(*until - now > 0)) return std::nullopt;
    return *until - now + 0.01;
}

}  // namespace ToviBarRule

}  // namespace ToviUI
