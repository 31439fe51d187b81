/*
 * Gives each message kind its banner look, keeps the router's count of pending-answer banners
 * equal to the number of live presence objects, and remembers the last destination that was not a
 * settings pane.
 */
#include "ToviUI/ViewLogic/BannerRules.h"

namespace ToviUI {

MessageBannerLook messageBannerLook(UIMessageKind kind) {
    switch (kind) {
        case UIMessageKind::reply:
            return {.symbol = "text.bubble.fill", .tint = BannerTint::teal};
        case UIMessageKind::failure:
            return {.symbol = "exclamationmark.triangle.fill", .tint = BannerTint::orange};
        case UIMessageKind::progress:
            return {.symbol = "ellipsis.bubble.fill", .tint = BannerTint::teal};
        case UIMessageKind::notice:
            return {.symbol = "info.circle.fill", .tint = BannerTint::teal};
    }
    return {.symbol = "info.circle.fill", .tint = BannerTint::teal};
}

PendingAnswerPresence::PendingAnswerPresence(ToviRouter& router) : router_(router) {
    router_.pendingBannerCount.set(router_.pendingBannerCount.get() + 1);
}

PendingAnswerPresence::~PendingAnswerPresence() {
    // Takes back the one the constructor added. Copying is deleted, so each object adds and
    // removes exactly once, and the router must outlive it.
    router_.pendingBannerCount.set(router_.pendingBannerCount.get() - 1);
}

void PendingAnswerPresence::answer() { router_.focusComposer(); }

void ShownPage::follow(const ToviDestination& destination) {
    if (!destination.asSettings()) page_ = destination;
}

}  // namespace ToviUI
