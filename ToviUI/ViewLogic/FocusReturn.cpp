/*
 * Sends the keyboard to a shown composer only if a vanished control left no other control holding
 * it.
 */
#include "ToviUI/ViewLogic/FocusReturn.h"

namespace ToviUI {

bool focusReturnsToComposer(const FocusMove& move) {
    return move.before == FocusHolder::control && move.beforeGone && move.now != FocusHolder::control &&
           move.composerShown;
}

}  // namespace ToviUI
