/*
 * Weighs the window recorded at a point against the one there now, and answers go on, changed, or
 * bring the observed app forward.
 */
#include "ToviAct/Core/StackCheck.h"

namespace ToviAct {

StackCheck StackCheck::decide(const WindowRef* observed, const WindowRef* live, bool recorded,
                              bool observedAppFrontmost, const std::set<std::int32_t>& allowed) {
    if (!recorded) return !live || allowed.count(live->pid) ? ok() : changed();
    if (!observed) return !live ? ok() : changed();
    // A number of 0 on either side leaves the pid alone to decide.
    if (live && live->pid == observed->pid &&
        (observed->number == 0 || live->number == 0 || observed->number == live->number))
        return ok();
    return observedAppFrontmost ? changed() : bringForward(observed->pid);
}

}  // namespace ToviAct
