#pragma once
// The dock above the composer: which answer shows (a confirmation hides a
// question), the heard words, the Guide or Review note, the key caps, and
// the confirmation card whose yes is ignored for half a second after it
// shows, timed on the injected scheduler.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

enum class DockAnswer { none, confirmation, question };
[[nodiscard]] DockAnswer dockAnswer(const AppModel& model);
// The heard words show while they are not empty.
[[nodiscard]] bool showsPartial(const AppModel& model);

struct ModeNote {
    std::string text;
    std::string symbol;
    bool operator==(const ModeNote&) const = default;
};
// Only Guide and Review have a note.
[[nodiscard]] std::optional<ModeNote> modeNote(UIAutonomy autonomy);

// A key's name as its cap shows it: "return" is "⏎".
[[nodiscard]] std::string keyCapText(std::string_view key);

// "Confirmation: " and the question.
[[nodiscard]] std::string confirmAccessibilityLabel(const UIConfirm& confirm);
// "Hearing: " and the words.
[[nodiscard]] std::string partialAccessibilityLabel(std::string_view text);

// One open confirmation as its card handles it.
class ConfirmCardModel {
public:
    enum class Choice { no, yes };
    // How long after a confirmation shows a yes is ignored.
    static constexpr double yesGuard = 0.5;

    ConfirmCardModel(AppModel& model, std::shared_ptr<UIScheduler> scheduler);
    ~ConfirmCardModel();
    ConfirmCardModel(const ConfirmCardModel&) = delete;
    ConfirmCardModel& operator=(const ConfirmCardModel&) = delete;

    // The card came into view for a confirmation, or its id changed: the
    // guard starts again and focus goes back to No.
    void shown(const std::string& confirmId);
    [[nodiscard]] Choice focus() const { return focus_; }
    void focus(Choice choice) { focus_ = choice; }

    // No is never guarded.
    void no();
    // Dropped, not delayed, within the guard.
    void yes();
    // Return is always taken by the card and never answers: a Return meant
    // for another field must not approve a step, whichever button has focus.
    bool returnKey();

private:
    AppModel& model_;
    std::shared_ptr<UIScheduler> scheduler_;
    std::optional<std::string> id_;
    Choice focus_ = Choice::no;
    bool armed_ = false;
    CancelTimer cancelGuard_;
    std::shared_ptr<ConfirmCardModel*> self_;
};

}  // namespace ToviUI
