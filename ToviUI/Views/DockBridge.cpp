#include "ToviUI/Views/DockBridge.h"

namespace ToviUI {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

ComposerBridge::ComposerBridge(AppModel& model, ToviRouter& router, QObject* parent)
    : QObject(parent), model_(model), composer_(model, router) {
    auto announce = [this] { Q_EMIT changed(); };
    watches_.push_back(model_.question.observe(announce));
    watches_.push_back(model_.isRunning.observe(announce));
    watches_.push_back(model_.confirm.observe(announce));
    // After the composer's own watches, so the prefill is in the text first.
    watches_.push_back(router.composerPrefill.observe(announce));
    watches_.push_back(router.focusComposerTick.observe(announce));
}

QString ComposerBridge::text() const { return qs(composer_.text()); }
QString ComposerBridge::placeholder() const { return qs(composer_.placeholder()); }
QString ComposerBridge::accessibleName() const { return qs(composer_.accessibilityLabel()); }
QString ComposerBridge::sendHelp() const { return qs(composer_.sendHelp()); }

void ComposerBridge::edit(const QString& text) {
    const bool had = composer_.hasText();
    const bool empty = composer_.showsPlaceholder();
    composer_.edit(text.toStdString());
    if (had != composer_.hasText() || empty != composer_.showsPlaceholder()) Q_EMIT changed();
}

void ComposerBridge::appeared() {
    composer_.appeared();
    Q_EMIT changed();
}

void ComposerBridge::submit() {
    composer_.submit();
    Q_EMIT changed();
}

void ComposerBridge::stop() { composer_.stop(); }

bool ComposerBridge::returnPressed(bool shift, bool composing) {
    switch (returnUse(shift, composing)) {
        case ReturnUse::composing:
            // The composition's own key: no request and no stray line break.
            return true;
        case ReturnUse::lineBreak:
            return false;
        case ReturnUse::submit:
            submit();
            return true;
    }
    return false;
}

ConfirmBridge::ConfirmBridge(AppModel& model, std::shared_ptr<UIScheduler> scheduler, QObject* parent)
    : QObject(parent), model_(model), card_(model, std::move(scheduler)) {
    watch_ = model_.confirm.observe([this] { follow(); });
    follow();
}

// A new confirmation is a new card: its guard starts when it shows.
void ConfirmBridge::follow() {
    const auto& confirm = model_.confirm.get();
    if (!confirm) {
        shownId_.reset();
        return;
    }
    if (shownId_ == confirm->id) return;
    shownId_ = confirm->id;
    card_.shown(confirm->id);
}

}  // namespace ToviUI
