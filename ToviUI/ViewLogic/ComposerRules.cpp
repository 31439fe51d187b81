/*
 * Holds the composer's draft and derives its labels and buttons from the model. Typing,
 * Shift-Return and prefills all pass through one edit function, which reports typing; submitting
 * hands the draft to the model's actions and empties it. Focus is requested by raising a counter,
 * never by touching a view.
 */
#include "ToviUI/ViewLogic/ComposerRules.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

ReturnUse returnUse(bool shift, bool composing) {
    if (composing) return ReturnUse::composing;
    return shift ? ReturnUse::lineBreak : ReturnUse::submit;
}

ComposerModel::ComposerModel(AppModel& model, ToviRouter& router) : model_(model), router_(router) {
    // Both callbacks capture this object, so it cannot be copied. The watches are declared last
    // and are therefore destroyed before the fields their callbacks use.
    prefillWatch_ = router_.composerPrefill.observe([this] { takePrefill(); });
    questionWatch_ = model_.question.observe([this] {
        // Only a question that is present asks for focus; clearing one leaves focus alone.
        if (model_.question.get()) ++localFocus_;
    });
}

void ComposerModel::edit(std::string text) {
    // Setting the same text again does nothing, so it cannot report typing a second time.
    if (text == text_) return;
    text_ = std::move(text);
    if (!text_.empty() && !model_.question.get() && !model_.confirm.get()) model_.actions.get().typingBegan();
}

void ComposerModel::appeared() {
    ++localFocus_;
    // Picks up a prefill already waiting in the router. If the watch took it first, this finds
    // none and changes nothing.
    takePrefill();
}

void ComposerModel::submit() {
    if (!hasText()) return;
    // The flag says whether the text answers an open question or is a request of its own.
    model_.actions.get().send(text_, model_.question.get().has_value());
    text_.clear();
}

bool ComposerModel::key(Key key) {
    switch (key) {
        case Key::returnKey:
            submit();
            return true;
        case Key::shiftReturn:
            edit(text_ + '\n');
            return true;
        case Key::escape:
            return false;
    }
    return false;
}

bool ComposerModel::hasText() const {
    return !ToviPlatform::Text::trimmed(text_, ToviPlatform::Text::CharSet::whitespacesAndNewlines).empty();
}

std::string ComposerModel::placeholder() const {
    if (model_.question.get()) return "Your answer";
    if (model_.isRunning.get()) return "Add to the task, or press Esc to stop";
    return ToviPlatform::AssistantName::named("Ask @NAME@ to do something");
}

std::string ComposerModel::accessibilityLabel() const { return model_.question.get() ? "Answer" : "Request"; }

// While a task runs, an empty field hides Send; typing brings it back beside Stop.
bool ComposerModel::showsSend() const { return !model_.isRunning.get() || hasText(); }

std::string ComposerModel::sendHelp() const {
    if (model_.question.get()) return "Answer (Return)";
    if (model_.isRunning.get()) return "Send to the running task (Return)";
    return "Send (Return). Shift-Return for a new line.";
}

void ComposerModel::stop() {
    model_.actions.get().stop();
    router_.focusComposer();
}

std::string ComposerModel::sendLabel() const { return model_.question.get() ? "Answer" : "Send"; }

bool ComposerModel::showsStop() const { return model_.isRunning.get(); }

bool ComposerModel::stopShowsEscape() const { return !model_.confirm.get().has_value(); }

// Raising either counter changes the sum: 3 from the router and 2 here give 5, and one more
// question gives 6.
std::int64_t ComposerModel::focusTick() const { return router_.focusComposerTick.get() + localFocus_; }

// The upper limit is applied last and so wins. With a line height of 17, a measured 0 gives 17, 90
// stays 90 and 300 gives 140.
double ComposerModel::wantedHeight(double usedHeight, double lineHeight) {
    return std::min(std::max(usedHeight, lineHeight), maxHeight);
}

bool ComposerModel::heightChanged(double current, double wanted) { return std::abs(wanted - current) > heightSlack; }

void ComposerModel::takePrefill() {
    auto prefill = router_.composerPrefill.get();
    if (!prefill) return;
    // Emptied before the text is used, so each prefill is taken once, and a repeated call from the
    // watch finds none and returns.
    router_.composerPrefill.set(std::nullopt);
    edit(std::move(*prefill));
    ++localFocus_;
}

}  // namespace ToviUI
