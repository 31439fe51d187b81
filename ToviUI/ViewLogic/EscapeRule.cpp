/*
 * Tests an open confirmation first, so with a task running too, Escape declines and stops nothing.
 */
#include "ToviUI/ViewLogic/EscapeRule.h"

namespace ToviUI {

EscapeOutcome mainWindowEscape(const EscapeMoment& moment) {
    if (moment.confirmOpen) return EscapeOutcome::declineConfirm;
    if (moment.running || moment.readingReply) return EscapeOutcome::stop;
    return EscapeOutcome::passOn;
}

}  // namespace ToviUI
