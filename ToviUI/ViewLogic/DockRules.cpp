/*
 * Picks and words what sits above the composer from the model, and times when a confirmation's yes
 * may count. Each shown() call disarms yes and starts a timer, and only that timer's callback arms
 * it again; both answers leave through the model's actions.
 */
#include "ToviUI/ViewLogic/DockRules.h"

#include <utility>

namespace ToviUI {

DockAnswer dockAnswer(const AppModel& model) {
    if (model.confirm.get()) return DockAnswer::confirmation;
    if (model.question.get()) return DockAnswer::question;
    return DockAnswer::none;
}

bool showsPartial(const AppModel& model) { return !model.partial.get().empty(); }

std::optional<ModeNote> modeNote(UIAutonomy autonomy) {
    if (autonomy == UIAutonomy::review) return ModeNote{.text = "Review each step", .symbol = "hand.raised"};
    if (autonomy == UIAutonomy::guide)
        return ModeNote{.text = "Guide · You control the screen", .symbol = "hand.point.up.left"};
    return std::nullopt;
}

std::string keyCapText(std::string_view key) { return key == "return" ? "⏎" : std::string(key); }

std::string confirmAccessibilityLabel(const UIConfirm& confirm) { return "Confirmation: " + confirm.question; }

std::string partialAccessibilityLabel(std::string_view text) { return "Hearing: " + std::string(text); }

ConfirmCardModel::ConfirmCardModel(AppModel& model, std::shared_ptr<UIScheduler> scheduler)
    : model_(model), scheduler_(std::move(scheduler)), self_(std::make_shared<ConfirmCardModel*>(this)) {}

ConfirmCardModel::~ConfirmCardModel() {
    if (cancelGuard_) cancelGuard_();
}

void ConfirmCardModel::shown(const std::string& confirmId) {
    id_ = confirmId;
    focus_ = Choice::no;
    armed_ = false;
    // The old timer is cancelled before a new one starts. Left running, a card shown at 0 s and
    // again at 0.3 s would accept a yes at 0.5 s instead of 0.8 s.
    if (auto cancel = std::exchange(cancelGuard_, nullptr)) cancel();
    // The callback holds only a weak pointer to self_, which dies with the card, so a late timer
    // finds nothing to touch.
    cancelGuard_ = scheduler_->after(yesGuard, [weak = std::weak_ptr<ConfirmCardModel*>(self_)] {
        if (auto self = weak.lock()) {
            (*self)->armed_ = true;
            (*self)->cancelGuard_ = nullptr;
        }
    });
}

void ConfirmCardModel::no() { model_.actions.get().answerConfirm(false); }

void ConfirmCardModel::yes() {
    if (id_ && armed_) model_.actions.get().answerConfirm(true);
}

bool ConfirmCardModel::returnKey() { return true; }

}  // namespace ToviUI
