#include "ToviUI/ViewLogic/EscapeRule.h"

#include <utility>

namespace ToviUI {

EscapeOutcome mainWindowEscape(const EscapeMoment& moment) {
    if (moment.confirmOpen) return EscapeOutcome::declineConfirm;
    if (moment.running || moment.readingReply) return EscapeOutcome::stop;
    return EscapeOutcome::passOn;
}

EscapeRule::EscapeRule(std::shared_ptr<UIScheduler> scheduler)
    : scheduler_(std::move(scheduler)), self_(std::make_shared<EscapeRule*>(this)) {}

EscapeRule::~EscapeRule() {
    if (cancelWindow_) cancelWindow_();
}

EscapeOutcome EscapeRule::press(const EscapeMoment& moment) {
    const bool again = recent_;
    recent_ = true;
    if (auto cancel = std::exchange(cancelWindow_, nullptr)) cancel();
    cancelWindow_ = scheduler_->after(doublePress, [weak = std::weak_ptr<EscapeRule*>(self_)] {
        if (auto self = weak.lock()) {
            (*self)->recent_ = false;
            (*self)->cancelWindow_ = nullptr;
        }
    });
    if (moment.confirmOpen || moment.questionOpen) {
        if (again) return EscapeOutcome::stop;
        if (moment.taskId && declinedTask_ == moment.taskId) return EscapeOutcome::stop;
        declinedTask_ = moment.taskId;
        return moment.confirmOpen ? EscapeOutcome::declineConfirm : EscapeOutcome::declineQuestion;
    }
    if (moment.running || moment.readingReply) return EscapeOutcome::stop;
    return EscapeOutcome::passOn;
}

}  // namespace ToviUI
