/*
 * Turns text and images into timed items, works out the mood to present, and passes on bar and
 * accessibility calls. The message, the card and the glimpse share one path: store the value,
 * cancel the end pending for the item before, then schedule a new end through scheduleMessageEnd.
 * That end comes back through endAction to dismissItem, where ids are compared. Setting a field
 * runs its observers before the next line does.
 */
#include "ToviUI/State/AppModel.h"

#include <algorithm>
#include <utility>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace Text = ToviPlatform::Text;

// Lets a timer outlive the model: life_ holds the lasting strong reference and end actions hold
// weak ones, so after destruction their lock fails and the pointer is not followed.
struct AppModel::Life {
    AppModel* model;
};

namespace {

// One poster for the whole process, shared by all models and empty until set.
std::function<void(const std::string&)>& accessibilityPoster() {
    static std::function<void(const std::string&)> poster;
    return poster;
}

// Calls a pending cancel closure, if any, and forgets it.
void cancelPending(CancelTimer& cancel) {
    // The slot is emptied before the call, so a closure that comes back here finds nothing to call
    // a second time.
    if (auto call = std::exchange(cancel, nullptr)) call();
}

}  // namespace

AppModel::AppModel(std::shared_ptr<UIScheduler> scheduler)
    : scheduler_(std::move(scheduler)), life_(std::make_shared<Life>(Life{this})) {
    // Captures the shared scheduler and not the model, so a copy of this closure does not depend
    // on the model's lifetime.
    scheduleMessageEnd = [scheduler = scheduler_](double seconds, std::function<void()> action) {
        return scheduleAfter(*scheduler, seconds, std::move(action));
    };
}

// Pending ends are released, not called; their actions find the model gone.
AppModel::~AppModel() = default;

UIModelSettings AppModel::initialModelSettings() { return UIModelSettings::ownServer(); }

bool AppModel::allRequiredPermissionsGranted() const {
    // An empty permission list counts as all granted.
    return std::ranges::all_of(permissions.get(), [](const UIPermission& permission) {
        return permission.kind == UIPermissionKind::microphone || permission.state == UIPermissionState::granted;
    });
}

PresenceMood AppModel::presenceMood() const {
    // The first match wins: with a question open while the person talks, the mood is waiting, not
    // hearing.
    if (confirm.get() || question.get()) return PresenceMood::waiting;
    const auto& listening = listener.get();
    if (listening.isHearing() || talkHeld.get()) return PresenceMood::hearing;
    switch (phase.get()) {
        case UIPhase::observing:
        case UIPhase::thinking:
            return PresenceMood::thinking;
        case UIPhase::acting:
        case UIPhase::settling:
            return PresenceMood::acting;
        case UIPhase::waitingForUser:
            return PresenceMood::waiting;
        case UIPhase::idle:
            break;
    }
    // A task that runs while the phase is still idle shows as thinking, even when the microphone
    // is unavailable.
    if (isRunning.get()) return PresenceMood::thinking;
    if (std::holds_alternative<UIListenerState::Unavailable>(listening.value)) return PresenceMood::unavailable;
    // Listening only once the microphone is heard.
    if (!listening.isListening()) return PresenceMood::idle;
    return PresenceMood::listening;
}

std::function<void()> AppModel::endAction(void (AppModel::*dismiss)(const std::optional<std::string>&),
                                          std::string id) const {
    return [weak = std::weak_ptr<Life>(life_), dismiss, id = std::move(id)] {
        if (auto life = weak.lock()) (life->model->*dismiss)(id);
    };
}

std::optional<UIMessage> AppModel::showMessage(std::string_view text, UIMessageKind kind, bool repeated) {
    std::string trimmed = Text::trimmed(text, Text::CharSet::whitespacesAndNewlines);
    if (trimmed.empty()) return std::nullopt;
    UIMessage shown{.id = ToviPlatform::Crypto::uuid(), .text = std::move(trimmed), .kind = kind, .repeated = repeated};
    if (!UIMessage::becomesCard(shown.text, kind)) {
        message.set(shown);
        announce(shown.text);
        // The slot is overwritten next; without this call the older timer would run on with no way
        // left to cancel it.
        cancelPending(cancelMessageEnd_);
        cancelMessageEnd_ =
            scheduleMessageEnd(UIMessage::readingSeconds(shown.text), endAction(&AppModel::dismissMessage, shown.id));
        return shown;
    }
    card.set(shown);
    announce(cardSpeech(shown.text));
    // A card takes the place of a transient message, but a showing notice stays up with its own
    // timer.
    if (message.get() && message.get()->kind != UIMessageKind::notice) dismissMessage();
    cancelPending(cancelCardEnd_);
    cancelCardEnd_ = scheduleMessageEnd(UIMessage::cardSeconds, endAction(&AppModel::dismissCard, shown.id));
    return shown;
}

namespace {

// Empties a showing item (only the one with `id`, when given) and cancels
// its pending end.
template <class Field>
void dismissItem(Field& field, CancelTimer& cancel, const std::optional<std::string>& id) {
    const auto& showing = field.get();
    if (!showing) return;
    // If message A was replaced by B and A's timer still fires, the ids differ and B stays.
    if (id && *id != showing->id) return;
    field.set(std::nullopt);
    cancelPending(cancel);
}

}  // namespace

void AppModel::dismissMessage(const std::optional<std::string>& id) { dismissItem(message, cancelMessageEnd_, id); }
void AppModel::dismissCard(const std::optional<std::string>& id) { dismissItem(card, cancelCardEnd_, id); }
void AppModel::dismissGlimpse(const std::optional<std::string>& id) { dismissItem(glimpse, cancelGlimpseEnd_, id); }

std::optional<UIGlimpse> AppModel::showGlimpse(std::string_view jpeg, std::string_view caption) {
    auto thumbnail = UIGlimpse::makeThumbnail(jpeg, UIGlimpse::viewSize);
    // Bytes that give no thumbnail leave before any change, so a glimpse already showing keeps its
    // place and its timer.
    if (!thumbnail) return std::nullopt;
    UIGlimpse shown{.id = ToviPlatform::Crypto::uuid(),
                    .thumbnail = std::move(thumbnail),
                    .caption = Text::trimmed(caption, Text::CharSet::whitespacesAndNewlines)};
    glimpse.set(shown);
    cancelPending(cancelGlimpseEnd_);
    cancelGlimpseEnd_ = scheduleMessageEnd(UIGlimpse::seconds, endAction(&AppModel::dismissGlimpse, shown.id));
    return shown;
}

void AppModel::barStepAside(double now) {
    barAside.modify([now](BarAside& aside) { aside.stepAside(now); });
}

void AppModel::barActionEnded(double now) {
    // modify announces even when nothing changed, so this check spares the observers an empty
    // change.
    if (!barAside.get().acting) return;
    barAside.modify([now](BarAside& aside) { aside.actionEnded(now); });
}

void AppModel::barComeBack() {
    const auto& aside = barAside.get();
    if (!aside.until && !aside.acting) return;
    barAside.modify([](BarAside& value) { value.comeBack(); });
}

CancelTimer AppModel::scheduleAfter(UIScheduler& scheduler, double seconds, std::function<void()> action) {
    return scheduler.after(std::max(seconds, 0.0), std::move(action));
}

void AppModel::announceForAccessibility(const std::string& text) {
    if (const auto& poster = accessibilityPoster()) poster(text);
}

void AppModel::setAccessibilityPoster(std::function<void(const std::string&)> poster) {
    accessibilityPoster() = std::move(poster);
}

}  // namespace ToviUI
