/*
 * Sleeps through the injected sleeper, in seconds; a cancelled token wins even over a zero,
 * negative or NaN wait.
 */
#include "ToviAgent/Sight/Waits.h"

namespace ToviAgent::Waits {

bool sleep(double ms, const ToviCore::CancelToken* cancel, ToviCore::Sleeper& sleeper) {
    if (cancel && cancel->isCancelled()) return false;
    if (!(ms > 0)) return true;
    return sleeper.sleep(ms / 1000, cancel);
}

}  // namespace ToviAgent::Waits
