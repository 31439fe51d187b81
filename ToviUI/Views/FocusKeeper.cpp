/*
 * Watches which control in a window has the keyboard, and hands it to the composer when
 * focusReturnsToComposer() says so after that control has gone. Focus, visibility and enabled
 * changes all queue a single settle(), which judges the state once they are done.
 */
#include "ToviUI/Views/FocusKeeper.h"

#include <utility>

namespace ToviUI {

FocusKeeper::FocusKeeper(QQuickWindow& window, std::function<QQuickItem*()> composer)
    : QObject(&window), window_(window), composer_(std::move(composer)) {
    connect(&window_, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::moved);
    // Notes a control that already has the focus when the keeper is made.
    moved();
}

FocusHolder FocusKeeper::holder(const QQuickItem* item) const {
    if (!item || item->window() != &window_ || !item->isVisible() || !item->isEnabled()) return FocusHolder::nothing;
    // A field, or anything Tab stops at, takes keys; a scope only hands them on.
    if (item->activeFocusOnTab() || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput"))
        return FocusHolder::control;
    return FocusHolder::scope;
}

void FocusKeeper::moved() {
    // Each control is noted as it takes the keyboard: it may go in the same turn.
    if (QQuickItem* now = window_.activeFocusItem(); holder(now) == FocusHolder::control) hold(now);
    changed();
}

void FocusKeeper::hold(QQuickItem* control) {
    // Only the latest control is watched, so the old connections are dropped before new ones are
    // made.
    if (control == control_) return;
    disconnect(hidden_);
    disconnect(disabled_);
    control_ = control;
    held_ = true;
    hidden_ = connect(control, &QQuickItem::visibleChanged, this, &FocusKeeper::changed);
    disabled_ = connect(control, &QQuickItem::enabledChanged, this, &FocusKeeper::changed);
}

void FocusKeeper::changed() {
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(this, &FocusKeeper::settle, Qt::QueuedConnection);
}

void FocusKeeper::settle() {
    // Cleared first, so the focus change made below can queue another pass.
    queued_ = false;
    QQuickItem* composer = composer_();
    // A null composer counts as not shown. The move must be refused then, because the pointer is
    // used right after.
    const FocusMove move{.before = held_ ? FocusHolder::control : FocusHolder::nothing,
                         .beforeGone = holder(control_) != FocusHolder::control,
                         .now = holder(window_.activeFocusItem()),
                         .composerShown = holder(composer) == FocusHolder::control};
    if (!focusReturnsToComposer(move)) return;
    composer->forceActiveFocus(Qt::OtherFocusReason);
    hold(composer);
}

}  // namespace ToviUI
